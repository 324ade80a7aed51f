import type { ApiClient, FormRequestOptions } from './client';
import { API_ROOT, channelPath, messagePath, missionPath, query, seg } from './paths';
import type {
  ActiveProjectResponse,
  ActivityResponse,
  ActorMentionCandidate,
  ActorSummary,
  AddMemberResponse,
  AgentProfile,
  AttachmentsResponse,
  BrowsePlace,
  Channel,
  ChannelEventPage,
  ChannelListResponse,
  ChannelSnapshot,
  CreateChannelFields,
  CreateProjectChannelFields,
  DocumentBrowseListing,
  DocumentMentionCandidate,
  DocumentSummary,
  FavoriteToggleResponse,
  InteractionValues,
  MembersResponse,
  MembershipUpdateResponse,
  Message,
  MessagePage,
  MessageSearchHit,
  MessagesQuery,
  MissionDeliverables,
  MissionInteractionAnswer,
  MissionInteractionResponse,
  MissionRecord,
  MissionStreamDescriptor,
  MissionWakeAnswer,
  PinsResponse,
  ProjectsResponse,
  SearchActorsOptions,
  SendMessageFields,
  SlashCommand,
  UnreadCounts,
  UpdateChannelFields,
  UpdateMembershipFields,
  UploadResult,
  UserProfile,
} from './types';

export function createChannelsApi(client: ApiClient) {
  return {
    list: () => client.get<ChannelListResponse>(`${API_ROOT}/channels`),
    show: (channelId: string) => client.get<ChannelSnapshot>(channelPath(channelId)),
    create: (fields: CreateChannelFields) =>
      client.post<Channel>(`${API_ROOT}/channels`, {
        name: fields.name,
        description: fields.description,
        channel_type: fields.channelType,
        member_ids: fields.memberIds,
      }),
    createProjectChannel: (fields: CreateProjectChannelFields) =>
      client.post<Channel>(`${API_ROOT}/project_channels`, {
        name: fields.name,
        description: fields.description,
        agent_id: fields.agentId,
        project_type_id: fields.projectTypeId,
      }),
    update: (channelId: string, fields: UpdateChannelFields) => client.patch<unknown>(channelPath(channelId), fields),
    destroy: (channelId: string) => client.delete<unknown>(channelPath(channelId)),
    join: (channelId: string) => client.post<unknown>(channelPath(channelId, 'join')),
    leave: (channelId: string) => client.delete<unknown>(channelPath(channelId, 'leave')),
    members: (channelId: string) => client.get<MembersResponse>(channelPath(channelId, 'members')),
    markRead: (channelId: string, messageId: string) =>
      client.post<unknown>(channelPath(channelId, 'mark_read'), { message_id: messageId }),
    messages: (channelId: string, options: MessagesQuery = {}) =>
      client.get<MessagePage>(
        channelPath(channelId, 'messages') +
          query([
            ['before', options.before],
            // A zero limit counts as no limit.
            ['limit', options.limit || undefined],
            ['parent_id', options.parentId],
          ]),
      ),
    sendMessage: (channelId: string, fields: SendMessageFields) =>
      client.post<Message>(channelPath(channelId, 'messages'), {
        content: fields.content,
        parent_id: fields.parentId,
        attachment_ids: fields.attachmentIds,
        client_id: fields.clientId,
      }),
    updateMessage: (channelId: string, messageId: string, content: string) =>
      client.patch<unknown>(messagePath(channelId, messageId), { content }),
    deleteMessage: (channelId: string, messageId: string) => client.delete<unknown>(messagePath(channelId, messageId)),
    addReaction: (channelId: string, messageId: string, emoji: string) =>
      client.post<unknown>(messagePath(channelId, messageId, 'reactions'), { emoji }),
    removeReaction: (channelId: string, messageId: string, emoji: string) =>
      client.delete<unknown>(messagePath(channelId, messageId, 'reactions', seg(emoji))),
    pinMessage: (channelId: string, messageId: string) => client.post<unknown>(messagePath(channelId, messageId, 'pin')),
    unpinMessage: (channelId: string, messageId: string) =>
      client.delete<unknown>(messagePath(channelId, messageId, 'pin')),
    pins: (channelId: string) => client.get<PinsResponse>(channelPath(channelId, 'pins')),
    attachments: (channelId: string) => client.get<AttachmentsResponse>(channelPath(channelId, 'attachments')),
    updateMembership: (channelId: string, fields: UpdateMembershipFields) =>
      client.patch<MembershipUpdateResponse>(channelPath(channelId, 'membership'), fields),
    /** "" leaves the custom section. */
    setSection: (channelId: string, section: string) =>
      client.patch<unknown>(channelPath(channelId, 'membership'), { section }),
    setHidden: (channelId: string, hidden: boolean) =>
      client.patch<unknown>(channelPath(channelId, 'membership'), { hidden }),
    toggleFavorite: (channelId: string) =>
      client.post<FavoriteToggleResponse>(channelPath(channelId, 'membership', 'favorite')),
    addMember: (channelId: string, memberId: string) =>
      client.post<AddMemberResponse>(channelPath(channelId, 'add_member'), { member_id: memberId }),
    removeMember: (channelId: string, memberId: string) =>
      client.delete<unknown>(channelPath(channelId, 'remove_member') + query([['member_id', memberId]])),
    archive: (channelId: string) => client.patch<unknown>(channelPath(channelId, 'archive')),
    restore: (channelId: string) => client.patch<unknown>(channelPath(channelId, 'restore')),
    /** Turns a public channel private; answers the channel as it now is. */
    makePrivate: (channelId: string) => client.patch<Channel>(channelPath(channelId, 'make_private')),
    searchActors: (q: string) => client.get<ActorSummary[]>(`${API_ROOT}/actors/search?q=${seg(q)}`),
    unreadCounts: () => client.get<UnreadCounts>(`${API_ROOT}/unread_counts`),
    events: (channelId: string, sinceSeq: number) =>
      client.get<ChannelEventPage>(`${channelPath(channelId, 'events')}?since_seq=${seg(sinceSeq)}`),
    /** The caller's form, holding one field "file". */
    uploadFile: (form: FormData, options?: FormRequestOptions) =>
      client.postForm<UploadResult>(`${API_ROOT}/uploads`, form, options),
    messageInteraction: (
      channelId: string,
      messageId: string,
      blockId: string,
      actionId: string,
      values?: InteractionValues,
    ) =>
      client.post<unknown>(messagePath(channelId, messageId, 'interactions'), {
        block_id: blockId,
        action_id: actionId,
        values,
      }),
    slashCommands: () => client.get<SlashCommand[]>(`${API_ROOT}/commands`),
    mentionableActors: (channelId: string, q = '') =>
      client.get<ActorMentionCandidate[]>(channelPath(channelId, 'mentionable_actors') + query([['q', q]])),
    mentionableDocuments: (channelId: string, q = '') =>
      client.get<DocumentMentionCandidate[]>(channelPath(channelId, 'mentionable_documents') + query([['q', q]])),
    searchDocuments: (q: string) => client.get<DocumentSummary[]>(`${API_ROOT}/documents/search?q=${seg(q)}`),
    browseDocuments: (place: BrowsePlace = {}) =>
      client.get<DocumentBrowseListing>(
        `${API_ROOT}/documents/browse` +
          (place.folderId
            ? query([['folder_id', place.folderId]])
            : query([['workspace_id', place.workspaceId]])),
      ),
    searchMessages: (q: string) => client.get<MessageSearchHit[]>(`${API_ROOT}/messages/search?q=${seg(q)}`),
    activeProject: (channelId: string) => client.get<ActiveProjectResponse>(channelPath(channelId, 'active_project')),
    projects: (channelId: string) => client.get<ProjectsResponse>(channelPath(channelId, 'projects')),
    approveProject: (channelId: string, projectId: string) =>
      client.post<unknown>(channelPath(channelId, 'approve_project'), { project_id: projectId }),
    modifyProject: (channelId: string, projectId: string) =>
      client.post<unknown>(channelPath(channelId, 'modify_project'), { project_id: projectId }),
    rejectProject: (channelId: string, projectId: string) =>
      client.post<unknown>(channelPath(channelId, 'reject_project'), { project_id: projectId }),
    /** Pauses a running project, or starts a paused one again. */
    pauseProject: (channelId: string, projectId: string) =>
      client.post<unknown>(channelPath(channelId, 'pause_project'), { project_id: projectId }),
    cancelProject: (channelId: string, projectId: string) =>
      client.post<unknown>(channelPath(channelId, 'cancel_project'), { project_id: projectId }),
  };
}

export function createMissionsApi(client: ApiClient) {
  return {
    show: (missionId: string) => client.get<MissionRecord>(missionPath(missionId)),
    stream: (missionId: string) => client.get<MissionStreamDescriptor>(missionPath(missionId, 'stream')),
    sendInput: (missionId: string, text: string) => client.post<unknown>(missionPath(missionId, 'inputs'), { text }),
    respondInteraction: (missionId: string, interactionId: string, response: MissionInteractionResponse) =>
      client.post<MissionInteractionAnswer>(
        missionPath(missionId, 'interactions', seg(interactionId), 'respond'),
        response,
      ),
    cancel: (missionId: string) => client.post<unknown>(missionPath(missionId, 'cancel')),
    /** An empty text wakes the agent without a message and sends no body at all. */
    wake: (missionId: string, text = '') =>
      client.post<MissionWakeAnswer>(missionPath(missionId, 'wake'), text ? { text } : undefined),
    deliverables: (missionId: string) => client.get<MissionDeliverables>(missionPath(missionId, 'deliverables')),
  };
}

export function createDirectsApi(client: ApiClient) {
  return {
    list: () => client.get<ChannelListResponse>(`${API_ROOT}/directs`),
    create: (participantIds: string[]) =>
      client.post<Channel>(`${API_ROOT}/directs`, { participant_ids: participantIds }),
  };
}

export function createMeApi(client: ApiClient) {
  return {
    profile: () => client.get<UserProfile>(`${API_ROOT}/me`),
    uploadAvatar: (file: Blob) => {
      const form = new FormData();
      form.append('user[avatar]', file);
      return client.patchForm<UserProfile>(`${API_ROOT}/me`, form);
    },
    searchActors: (q: string, options: SearchActorsOptions = {}) =>
      client.get<ActorSummary[]>(
        `${API_ROOT}/actors/search?q=${seg(q)}` + (options.includeAgents === false ? '&include_agents=false' : ''),
      ),
  };
}

export function createAgentsApi(client: ApiClient) {
  return {
    list: () => client.get<AgentProfile[]>(`${API_ROOT}/actors/agents`),
  };
}

export function createActivityApi(client: ApiClient) {
  return {
    list: (limit = 30) => client.get<ActivityResponse>(`${API_ROOT}/activity?limit=${seg(limit)}`),
  };
}

export type ChannelsApi = ReturnType<typeof createChannelsApi>;
export type MissionsApi = ReturnType<typeof createMissionsApi>;
export type DirectsApi = ReturnType<typeof createDirectsApi>;
export type MeApi = ReturnType<typeof createMeApi>;
export type AgentsApi = ReturnType<typeof createAgentsApi>;
export type ActivityApi = ReturnType<typeof createActivityApi>;

/** What every view of the signed-in shell reaches through the API context. */
export interface Api {
  client: ApiClient;
  baseUrl: string;
  channels: ChannelsApi;
  missions: MissionsApi;
  directs: DirectsApi;
  me: MeApi;
  agents: AgentsApi;
  activity: ActivityApi;
}

export function createApi(client: ApiClient, baseUrl: string = client.baseUrl): Api {
  return {
    client,
    baseUrl,
    channels: createChannelsApi(client),
    missions: createMissionsApi(client),
    directs: createDirectsApi(client),
    me: createMeApi(client),
    agents: createAgentsApi(client),
    activity: createActivityApi(client),
  };
}
