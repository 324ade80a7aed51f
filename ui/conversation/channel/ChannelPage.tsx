import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Id, Message } from '../../api/types';
import { AttachmentPreview, ChannelDetails, FilesTab, MembersPanel, PinsList } from '../../channel_admin';
import { ProjectsTab } from '../../missions/projects';
import { MissionRunView } from '../../missions/view';
import { useTypingNotifier } from '../../realtime/typingThrottle';
import type { CurrentUser } from '../../session/currentUser';
import { useAppStore } from '../../state/appStore';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import { PulsingDots } from '../frame/HomeView';
import { ChannelHeader, type SidePanel } from '../header/ChannelHeader';
import type { AttachmentPreviewRequest } from '../messageList/AttachmentTile';
import { ChannelStream, useReestablished } from './ChannelStream';
import type { ComposerHandle } from '../composer/Composer';
import { MessagesBody } from './MessagesBody';
import { mirrorEvents, systemPrompts } from './missionFeeds';
import { SidePanelBox } from './SidePanelBox';
import { TabBar, type ChannelTab } from './TabBar';
import { useChannelData } from './useChannelData';
import { useChannelSettings } from './useChannelSettings';
import { useMarkRead } from './useMarkRead';
import { useMessageOperations } from './useMessageOperations';
import { useMessageSlots } from './useMessageSlots';

const NO_MESSAGES: Message[] = [];

export interface ChannelPageProps {
  channelId: Id;
  currentUser: CurrentUser;
}

/** Reloads the latest page whenever the window or document comes back into view. */
function useReloadOnReturn(reload: () => void) {
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') reload();
    };
    window.addEventListener('focus', reload);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('focus', reload);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [reload]);
  useReestablished(reload);
}

/** One channel: header, tabs, messages with composer, side panels and details. */
export function ChannelPage({ channelId, currentUser }: ChannelPageProps) {
  const [activeTab, setActiveTab] = useState<ChannelTab>('messages');
  const [sidePanel, setSidePanel] = useState<SidePanel>(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [atBottom, setAtBottom] = useState(false);
  const [editingId, setEditingId] = useState<Id | null>(null);
  const [preview, setPreview] = useState<AttachmentPreviewRequest | null>(null);
  const [sendTypingNow, setSendTypingNow] = useState<(() => void) | null>(null);
  const composerRef = useRef<ComposerHandle>(null);

  // Opening another channel starts from a clean page.
  const [shownChannel, setShownChannel] = useState(channelId);
  if (shownChannel !== channelId) {
    setShownChannel(channelId);
    setActiveTab('messages');
    setSidePanel(null);
    setDetailsOpen(false);
    setAtBottom(false);
    setEditingId(null);
    setPreview(null);
  }

  const channel = useAppStore((s) => s.channels.find((c) => c.id === channelId));
  const messages = useAppStore((s) => s.messages[channelId] ?? NO_MESSAGES);
  const attachmentsVersion = useAppStore((s) => s.attachmentsVersion[channelId] ?? 0);
  const hasActiveProject = useProjectActivityStore((s) => Boolean(s.projects[channelId]));

  const data = useChannelData(channelId);
  const operations = useMessageOperations(channelId, currentUser);
  const settings = useChannelSettings(channelId);
  const slots = useMessageSlots(operations.interact, setPreview);
  const missionChannel = channel?.channelType === 'mission';
  const reachedBottom = useMarkRead({ channelId, messages, atBottom, activeTab, missionChannel });
  useReloadOnReturn(data.reloadLatest);

  // The stream's typing sender exists only while subscribed; the composer's notices are throttled.
  const setTypingSender = useCallback((send: (() => void) | null) => setSendTypingNow(() => send), []);
  const sendTyping = useCallback(() => sendTypingNow?.(), [sendTypingNow]);
  const notifyTyping = useTypingNotifier(sendTyping);

  const editLastMessage = useCallback(() => {
    const list = useAppStore.getState().messages[channelId] ?? [];
    const last = list.findLast((m) => m.senderId === currentUser.id && !m.deletedAt && m.messageType !== 'system');
    if (last) setEditingId(last.id);
  }, [channelId, currentUser.id]);
  const dropFiles = useCallback((files: File[]) => composerRef.current?.addFiles(files), []);

  const missionMirror = useMemo(() => (missionChannel ? mirrorEvents(messages) : []), [missionChannel, messages]);
  const missionPrompts = useMemo(
    () => (missionChannel ? systemPrompts(messages, currentUser.id) : NO_MESSAGES),
    [missionChannel, messages, currentUser.id],
  );

  const stream = (
    <ChannelStream
      channelId={channelId}
      currentUserId={currentUser.id}
      startingSeq={data.eventsSeq}
      onReset={data.reloadLatest}
      onSendTyping={setTypingSender}
      onHandle={data.attachStream}
    />
  );

  // A channel's messages tab keeps its composer while the first snapshot loads (see
  // MessagesBody); a mission's view waits for its messages.
  if (!channel || (data.loading && missionChannel)) {
    return (
      <>
        {stream}
        <PulsingDots />
      </>
    );
  }

  const mission = missionChannel ? channel.metadata?.mission : undefined;

  // The stream stays first child of the same fragment as while loading: moving it would
  // restart the subscription when loading ends, dropping what arrived in between.
  return (
    <>
      {stream}
      <div className="flex h-full min-h-0">
        <div className="flex min-w-0 flex-1 flex-col">
          <ChannelHeader
            channel={channel}
            memberCount={channel.membershipsCount}
            sidePanel={sidePanel}
            onSidePanelChange={setSidePanel}
            onSetNotificationPreference={settings.setNotificationPreference}
            onToggleFavorite={settings.toggleFavorite}
            onLeave={settings.leave}
            onOpenDetails={() => setDetailsOpen(true)}
          />
          {mission?.mission_id ? (
            <MissionRunView
              key={mission.mission_id}
              missionId={mission.mission_id}
              agentName={mission.agent_name}
              agent={{
                id: channel.creatorId ?? '',
                name: mission.agent_name ?? channel.creatorName ?? '',
                avatarUrl: channel.creatorAvatarUrl,
                actorType: channel.creatorActorType,
                avatarColor: channel.creatorAvatarColor,
              }}
              currentUser={{
                id: currentUser.id,
                name: currentUser.displayName,
                avatarUrl: currentUser.avatarUrl,
                actorType: currentUser.actorType,
                avatarColor: currentUser.avatarColor,
              }}
              siteUrl={mission.site_url}
              mirrorEvents={missionMirror}
              channelId={channelId}
              systemPrompts={missionPrompts}
              onInteract={operations.interact}
            />
          ) : (
            <>
              <TabBar active={activeTab} onChange={setActiveTab} hasActiveProject={hasActiveProject} />
              {activeTab === 'messages' && (
                <MessagesBody
                  channelId={channelId}
                  currentUserId={currentUser.id}
                  messages={messages}
                  data={data}
                  operations={operations}
                  slots={slots}
                  editingId={editingId}
                  setEditingId={setEditingId}
                  onReachedBottom={reachedBottom}
                  onAtBottomChange={setAtBottom}
                  hasActiveProject={hasActiveProject}
                  onProjectAction={settings.projectAction}
                  onTyping={notifyTyping}
                  onEditLastMessage={editLastMessage}
                  composerRef={composerRef}
                  onDropFiles={dropFiles}
                />
              )}
              {activeTab === 'documents' && <FilesTab channelId={channelId} attachmentsVersion={attachmentsVersion} />}
              {activeTab === 'projects' && <ProjectsTab channelId={channelId} onProjectAction={settings.projectAction} />}
            </>
          )}
        </div>
        {sidePanel && (
          <SidePanelBox key={sidePanel}>
            {sidePanel === 'members' ? (
              <MembersPanel channelId={channelId} onClose={() => setSidePanel(null)} />
            ) : (
              <PinsList channelId={channelId} />
            )}
          </SidePanelBox>
        )}
        <ChannelDetails
          channel={channel}
          open={detailsOpen}
          onClose={() => setDetailsOpen(false)}
          onChannelUpdated={settings.channelUpdated}
          onChannelDeleted={settings.channelDeleted}
          currentUserId={currentUser.id}
        />
        {preview && <AttachmentPreview request={preview} onClose={() => setPreview(null)} />}
      </div>
    </>
  );
}
