// The composer of a mission channel. A message in a finished mission restarts it; a failed
// send keeps the words and files in the composer and says why.
import { memo, useState } from 'react';
import { useApi } from '../../api/context';
import { Composer } from '../../conversation/composer';
import { useT } from '../../i18n';
import { missionMessageSend } from '../missionMessage';
import type { MissionRunTracker } from '../runTracker';
import { isContinuableStatus } from '../status';
import type { MissionRunState } from '../trackerState';
import { failureText } from '../trackerTexts';

/** Files alone do not make a message to the agent; kept in the composer with this note. */
export const TEXT_REQUIRED = 'Écrivez un message pour accompagner les fichiers.';

class NotSent extends Error {}

export interface MissionComposerProps {
  channelId: string;
  status: MissionRunState['status'];
  runId: MissionRunState['runId'];
  continuationPhase: MissionRunState['continuationPhase'];
  tracker: Pick<MissionRunTracker, 'continueAfterChannelMessage'>;
  disabled: boolean;
}

// Drawn again only when what a send depends on changes, not for every event of the run.
export const MissionComposer = memo(function MissionComposer({ channelId, status, runId, continuationPhase, tracker, disabled }: MissionComposerProps) {
  const { channels } = useApi();
  const t = useT();
  const [failure, setFailure] = useState<string | null>(null);

  // Settles when the message itself went out or failed, not when the run it restarts is
  // followed: the composer stays locked only for the post.
  const send = (text: string, attachmentIds?: string[]): Promise<unknown> => {
    if (text.trim() === '') {
      if (attachmentIds?.length) setFailure(TEXT_REQUIRED);
      return Promise.reject(new NotSent(TEXT_REQUIRED));
    }
    if (continuationPhase !== 'idle') return Promise.reject(new NotSent());
    setFailure(null);
    const post = missionMessageSend(channels, channelId, text, attachmentIds);
    let posted: Promise<unknown>;
    if (isContinuableStatus(status) && runId) {
      posted = new Promise((resolve, reject) => {
        tracker
          .continueAfterChannelMessage(() =>
            post().then((message) => {
              resolve(message);
              return message;
            }),
          )
          // A failure after the post is the tracker's to show; before it, it is the composer's.
          .catch(reject);
      });
    } else {
      posted = post();
    }
    return posted.catch((error: unknown) => {
      const reason = failureText(error);
      setFailure(reason ? `${t('common.sendFailed', "Échec de l'envoi")} : ${reason}` : t('common.sendFailed', "Échec de l'envoi"));
      throw error;
    });
  };

  return (
    <div data-mission-composer="">
      {failure && (
        <p role="alert" className="px-4 pt-2 text-xs text-red-600">
          {failure}
        </p>
      )}
      <Composer channelId={channelId} onSend={send} disabled={disabled} />
    </div>
  );
});
