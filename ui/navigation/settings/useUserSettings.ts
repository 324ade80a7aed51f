// The user's server-side preferences as the settings dialog edits them: read once on
// demand, each change shown at once and put back when the server refuses it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useApi } from '../../api/context';
import { fetchUserSettings, updateUserSettings } from '../../api/endpoints';
import type { UserSettings } from '../../api/types';

export interface UserSettingsControl {
  settings: UserSettings | null;
  loading: boolean;
  saving: boolean;
  /** Reads the settings unless they are loaded or already being read. */
  load: () => void;
  /** Sends only the changed fields. */
  save: (changes: Partial<UserSettings>) => void;
}

export function useUserSettings(): UserSettingsControl {
  const { client } = useApi();
  const [settings, setSettings] = useState<UserSettings | null>(null);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  // Answers that arrive after the view has gone are dropped.
  const alive = useRef(true);
  const current = useRef<UserSettings | null>(null);
  const requested = useRef(false);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const show = useCallback((next: UserSettings | null) => {
    current.current = next;
    setSettings(next);
  }, []);

  const load = useCallback(() => {
    if (requested.current || current.current) return;
    requested.current = true;
    setLoading(true);
    fetchUserSettings(client)
      .then((answer) => {
        if (alive.current) show(answer);
      })
      .catch(() => {
        // A failed read leaves the preferences empty.
      })
      .finally(() => {
        if (alive.current) setLoading(false);
      });
  }, [client, show]);

  const save = useCallback(
    (changes: Partial<UserSettings>) => {
      const before = current.current;
      if (!before) return;
      show({ ...before, ...changes });
      setSaving(true);
      updateUserSettings(client, changes)
        .catch(() => {
          if (alive.current) show(before);
        })
        .finally(() => {
          if (alive.current) setSaving(false);
        });
    },
    [client, show],
  );

  return { settings, loading, saving, load, save };
}
