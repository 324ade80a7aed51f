import { Upload } from 'lucide-react';
import { useEffect, useState, type Ref } from 'react';
import type { Id, Message } from '../../api/types';
import { useT } from '../../i18n';
import { ProjectBar, ProjectPanel, type ProjectActionKind } from '../../missions/projects';
import { afterFirstFrame } from '../../session/firstFrame';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import { Composer, type ComposerHandle } from '../composer/Composer';
import type { MessageSlots } from '../messageList/MessageItem';
import { MessageList } from '../messageList/MessageList';
import { TypingLine } from '../messageList/TypingLine';
import type { ChannelData } from './useChannelData';
import { PulsingDots } from '../frame/HomeView';
import { useFileDrop } from './useFileDrop';
import type { ChannelMessageOperations } from './useMessageOperations';

export interface MessagesBodyProps {
  channelId: Id;
  currentUserId: Id;
  messages: Message[];
  data: ChannelData;
  operations: ChannelMessageOperations;
  slots: MessageSlots;
  editingId: Id | null;
  setEditingId: (id: Id | null) => void;
  onReachedBottom: () => void;
  onAtBottomChange: (atBottom: boolean) => void;
  hasActiveProject: boolean;
  onProjectAction: (kind: ProjectActionKind, projectId: Id) => void;
  onTyping: () => void;
  onEditLastMessage: () => void;
  composerRef: Ref<ComposerHandle>;
  onDropFiles: (files: File[]) => void;
}

/**
 * False until the view has been drawn once. Creating the rich-text editor takes longer than
 * drawing the rows; it waits, so that the channel's rows (and at start the channel list)
 * show first.
 */
function useDrawnOnce(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    let live = true;
    // A task after the frame, not inside it: the frame that shows the view is painted first.
    void afterFirstFrame().then(() => setTimeout(() => live && setDrawn(true), 0));
    return () => {
      live = false;
    };
  }, []);
  return drawn;
}

/** Where the composer will be, in its resting look, while the editor is being created. */
function ComposerPlaceholder() {
  const t = useT();
  return (
    <div className="border-t border-gray-100 px-4 py-3" aria-hidden="true" data-composer-placeholder>
      <div className="rounded-xl border border-gray-200 bg-gray-50">
        <div className="px-3 py-2 text-sm text-gray-400">{t('common.typeMessage', 'Écrire un message...')}</div>
        <div className="h-9" />
      </div>
    </div>
  );
}

/** The "messages" tab: the list, who is typing, the project bar and the composer. */
export function MessagesBody(props: MessagesBodyProps) {
  const { channelId, currentUserId, data, operations } = props;
  const projectExpanded = useProjectActivityStore((s) => Boolean(s.expandedChannels[channelId]));
  const drop = useFileDrop(props.onDropFiles);
  const drawn = useDrawnOnce();

  return (
    <div className="relative flex min-h-0 flex-1 flex-col" {...drop.handlers}>
      {/* While the first snapshot loads the composer stays: creating its editor again on every
          switch to a channel not seen yet costs more than drawing the rows. */}
      {data.loading ? (
        <PulsingDots />
      ) : (
        <MessageList
          key={channelId}
          messages={props.messages}
          hasMore={data.hasMore}
          loadingOlder={data.loadingOlder}
          currentUserId={currentUserId}
          lastReadMessageId={data.lastReadMessageId}
          editingMessageId={props.editingId}
          setEditingMessageId={props.setEditingId}
          operations={operations}
          onLoadOlder={data.loadOlder}
          onReachedBottom={props.onReachedBottom}
          onAtBottomChange={props.onAtBottomChange}
          slots={props.slots}
        />
      )}
      <TypingLine channelId={channelId} currentUserId={currentUserId} />
      {props.hasActiveProject && projectExpanded && <ProjectPanel channelId={channelId} onProjectAction={props.onProjectAction} />}
      {props.hasActiveProject && (
        <ProjectBar
          channelId={channelId}
          expanded={projectExpanded}
          onToggle={() => useProjectActivityStore.getState().toggleExpanded(channelId)}
        />
      )}
      {drawn ? (
        <Composer
          ref={props.composerRef}
          channelId={channelId}
          onSend={operations.send}
          onTyping={props.onTyping}
          onEditLastMessage={props.onEditLastMessage}
        />
      ) : (
        <ComposerPlaceholder />
      )}
      {drop.dragging && <DropOverlay />}
    </div>
  );
}

function DropOverlay() {
  return (
    <div
      className="pointer-events-none absolute inset-2 z-20 flex flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-indigo-400 bg-indigo-50/70 backdrop-blur-sm"
      data-testid="drop-overlay"
    >
      <Upload className="h-8 w-8 text-indigo-500" aria-hidden="true" />
      <p className="text-sm font-medium text-indigo-700">Déposez vos fichiers pour les partager</p>
    </div>
  );
}
