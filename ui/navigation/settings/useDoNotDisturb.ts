// The status menu's pause switch: the server's do-not-disturb flag, read when the menu
// opens and flipped optimistically.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useApi } from '../../api/context';
import { fetchUserSettings, updateUserSettings } from '../../api/endpoints';

export function useDoNotDisturb() {
  const { client } = useApi();
  const [enabled, setEnabled] = useState(false);
  const [reading, setReading] = useState(true);
  const alive = useRef(true);
  const current = useRef(false);

  const show = useCallback((value: boolean) => {
    current.current = value;
    setEnabled(value);
  }, []);

  useEffect(() => {
    alive.current = true;
    fetchUserSettings(client)
      .then((settings) => {
        if (alive.current) show(settings.dndEnabled === true);
      })
      .catch(() => {
        // Unknown: the button offers to pause.
      })
      .finally(() => {
        if (alive.current) setReading(false);
      });
    return () => {
      alive.current = false;
    };
  }, [client, show]);

  const toggle = useCallback(() => {
    const next = !current.current;
    show(next);
    updateUserSettings(client, { dndEnabled: next }).catch(() => {
      if (alive.current) show(!next);
    });
  }, [client, show]);

  return { enabled, reading, toggle };
}
