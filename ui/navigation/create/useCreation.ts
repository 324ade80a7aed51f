// One creation at a time for a creation dialog: on success the channel is listed, the
// dialog closes and the channel opens; on failure the dialog stays with the server's text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { Channel } from '../../api/types';
import { failureText } from './failureText';
import { channelRoute, listCreatedChannel } from './openCreatedChannel';

export function useCreation(fallbackError: string, onClose: () => void) {
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState('');
  // A ref as well as the state: a second click can come before the redraw.
  const running = useRef(false);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const create = useCallback(
    (request: () => Promise<Channel>) => {
      if (running.current) return;
      running.current = true;
      setError('');
      setCreating(true);
      request()
        .then((channel) => {
          if (!channel || typeof channel.id !== 'string') throw new Error(fallbackError);
          // Listed even when the dialog has gone: the channel exists on the server now.
          listCreatedChannel(channel);
          if (!shown.current) return;
          onClose();
          navigate(channelRoute(channel));
        })
        .catch((failure: unknown) => {
          if (shown.current) setError(failureText(failure, fallbackError));
        })
        .finally(() => {
          running.current = false;
          if (shown.current) setCreating(false);
        });
    },
    [fallbackError, navigate, onClose],
  );

  return { creating, error, create };
}
