import { MessageSquare, Pencil, Pin, PinOff, Smile, Trash2 } from 'lucide-react';
import { memo, useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { Message } from '../../api/types';
import { useT } from '../../i18n';
import { usePresenceStore } from '../../realtime/presenceStore';
import { MessageContent } from '../content';
import { Avatar, PresenceDot } from '../shared';
import { AttachmentTile, type AttachmentPreviewRequest } from './AttachmentTile';
import { formatTime } from './formatTime';
import { isAgentMessage, isOptimisticId } from './messageKinds';
import { ReactionPicker } from './ReactionPicker';
import { useEditFocusReturn } from './useEditFocusReturn';
import { UserCard } from './UserCard';

export interface MessageOperations {
  onToggleReaction?: (messageId: string, emoji: string) => void;
  onEdit: (messageId: string, text: string) => void;
  onDelete: (messageId: string) => void;
  onPin: (messageId: string, pinned: boolean) => void;
  onRetry: (messageId: string) => void;
  onDiscard: (messageId: string) => void;
  onThread?: (messageId: string) => void;
}

/** Views owned elsewhere, drawn inside a message row. */
export interface MessageSlots {
  /** The inline editor; calls onSave with the new text or onCancel. */
  renderEditor?: (props: { message: Message; onSave: (text: string) => void; onCancel: () => void }) => ReactNode;
  /** The interactive blocks of a message. */
  renderBlocks?: (message: Message) => ReactNode;
  /** A system message with blocks: the ephemeral bot row. */
  renderEphemeral?: (message: Message) => ReactNode;
  onOpenAttachment?: (request: AttachmentPreviewRequest) => void;
}

export interface MessageItemProps {
  message: Message;
  grouped: boolean;
  currentUserId: string | null | undefined;
  editing: boolean;
  setEditingId: (id: string | null) => void;
  operations: MessageOperations;
  slots: MessageSlots;
  /** True the first time a message is shown (it fades in then); every time when not given. */
  firstShown?: (id: string) => boolean;
}

// One query for every row; it follows the preference as it changes.
let reducedMotionQuery: MediaQueryList | null | undefined;

function prefersReducedMotion(): boolean {
  if (reducedMotionQuery === undefined) reducedMotionQuery = window.matchMedia?.('(prefers-reduced-motion: reduce)') ?? null;
  return reducedMotionQuery?.matches ?? false;
}

function useFadeIn(ref: React.RefObject<HTMLElement | null>, id: string, firstShown: ((id: string) => boolean) | undefined) {
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof el.animate !== 'function') return;
    if (firstShown && !firstShown(id)) return;
    if (prefersReducedMotion()) return;
    el.animate(
      [
        { opacity: 0, transform: 'translateY(3px)' },
        { opacity: 1, transform: 'none' },
      ],
      { duration: 140, easing: 'ease-out' },
    );
    // Once per mount: a row shown again after scrolling away is a new mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref]);
}

function SystemRow({ message, slots }: { message: Message; slots: MessageSlots }) {
  if (message.deletedAt) return null;
  if (message.blocks && message.blocks.length > 0) return <>{slots.renderEphemeral?.(message)}</>;
  return <p className="py-1 text-center text-xs italic text-gray-500">{message.content}</p>;
}

/** `spoken` names the button for screen readers in French where the tooltip is a fixed English word. */
function ToolbarButton({
  label,
  spoken,
  onClick,
  children,
  buttonRef,
}: {
  label: string;
  spoken?: string;
  onClick: () => void;
  children: ReactNode;
  buttonRef?: React.Ref<HTMLButtonElement>;
}) {
  return (
    <button ref={buttonRef} type="button" title={label} aria-label={spoken ?? label} onClick={onClick} className="rounded p-1 hover:bg-gray-100">
      {children}
    </button>
  );
}

function MessageRow({ message, grouped, currentUserId, editing, setEditingId, operations, slots, firstShown }: MessageItemProps) {
  const t = useT();
  const rowRef = useRef<HTMLDivElement>(null);
  const reactButtonRef = useRef<HTMLButtonElement>(null);
  const avatarRef = useRef<HTMLButtonElement>(null);
  const editButtonRef = useRef<HTMLButtonElement>(null);
  // The pointer is over the row; the toolbar also stays while its reaction picker is open.
  const [hovered, setHovered] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [cardOpen, setCardOpen] = useState(false);
  useFadeIn(rowRef, message.id, firstShown);
  const showToolbar = useCallback(() => setHovered(true), []);
  useEditFocusReturn(editing, rowRef, editButtonRef, showToolbar);

  const agent = isAgentMessage(message);
  const badge = usePresenceStore((s) => s.getBadgeStatus(message.senderId, message.senderType));
  const deleted = Boolean(message.deletedAt);
  const own = currentUserId != null && message.senderId === currentUserId;
  // A send the server has not confirmed has no identifier it knows: every toolbar request would fail.
  const confirmed = !isOptimisticId(message.id);
  const toolbarShown = (hovered || pickerOpen) && confirmed && !deleted && !editing;
  const time = formatTime(message.createdAt);
  const closePicker = useCallback(() => setPickerOpen(false), []);
  const closeCard = useCallback(() => setCardOpen(false), []);
  const { onToggleReaction, onThread } = operations;

  const body = editing && slots.renderEditor
    ? slots.renderEditor({
        message,
        onSave: (text) => {
          if (text !== message.content) operations.onEdit(message.id, text);
          setEditingId(null);
        },
        onCancel: () => setEditingId(null),
      })
    : (message.content || deleted) && (
        <MessageContent
          content={message.content}
          deleted={deleted}
          className={agent ? 'text-gray-900' : 'text-gray-800'}
        />
      );

  return (
    <div
      ref={rowRef}
      data-message-id={message.id}
      data-send-status={message.sendStatus}
      data-edited={message.editedAt ? '' : undefined}
      className={`group relative flex gap-2 px-4 py-0.5 hover:bg-gray-50 ${grouped ? '' : 'mt-3'}`}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      // The keyboard reaches the row (arrow keys in the list) and its toolbar like the pointer.
      tabIndex={-1}
      onFocus={() => setHovered(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setHovered(false);
      }}
    >
      <div className="w-9 shrink-0">
        {grouped ? (
          <span className={`block pt-1 text-[10px] text-gray-500 ${hovered ? 'visible' : 'invisible'}`}>{time}</span>
        ) : (
          <button ref={avatarRef} type="button" className="relative block" onClick={() => setCardOpen(true)}>
            <Avatar
              name={message.senderName}
              actorId={message.senderId}
              avatarUrl={message.senderAvatarUrl}
              actorType={message.senderActorType}
              avatarColor={message.senderAvatarColor}
              isAgent={agent}
              size={36}
            />
            <PresenceDot status={badge} size="md" className="absolute -bottom-0.5 -right-0.5" />
          </button>
        )}
      </div>
      <div className={`min-w-0 flex-1 ${message.sendStatus === 'pending' ? 'opacity-60' : ''}`}>
        {!grouped && (
          <div className="flex items-baseline gap-2">
            <span className={`font-semibold ${agent ? 'text-indigo-700' : 'text-gray-900'}`}>{message.senderName}</span>
            <span className="text-xs text-gray-500">{time}</span>
            {message.editedAt && <span className="text-xs text-gray-500">({t('common.edited')})</span>}
          </div>
        )}
        {message.pinned && (
          <div className="flex items-center gap-1 text-xs text-amber-600">
            <Pin className="h-3 w-3" aria-hidden="true" />
            {t('common.pinned')}
          </div>
        )}
        {body}
        {message.sendStatus === 'failed' && (
          <div className="flex items-center gap-1 text-xs text-red-600">
            <span>{t('common.sendFailed')}</span>
            <button type="button" className="underline" onClick={() => operations.onRetry(message.id)}>
              {t('common.retrySend')}
            </button>
            <span>·</span>
            <button type="button" className="underline" onClick={() => operations.onDiscard(message.id)}>
              {t('common.discardSend')}
            </button>
          </div>
        )}
        {!deleted && message.blocks && message.blocks.length > 0 && message.metadata?.type !== 'project_plan' && slots.renderBlocks?.(message)}
        {message.attachments?.length > 0 && (
          <div className="mt-1 flex flex-wrap gap-2">
            {message.attachments.map((a) => (
              <AttachmentTile key={a.id} attachment={a} onOpen={slots.onOpenAttachment} />
            ))}
          </div>
        )}
        {message.reactions?.length > 0 && (
          <div className="mt-1 flex flex-wrap gap-1">
            {message.reactions.map((r) => {
              const mine = currentUserId != null && r.actorIds.includes(currentUserId);
              return (
                <button
                  key={r.emoji}
                  type="button"
                  data-reaction={r.emoji}
                  onClick={() => onToggleReaction?.(message.id, r.emoji)}
                  className={`rounded-full border px-2 py-0.5 text-xs ${mine ? 'border-indigo-300 bg-indigo-50 text-indigo-700' : 'border-gray-200 bg-gray-50 text-gray-700'}`}
                >
                  {r.emoji} {r.count}
                </button>
              );
            })}
          </div>
        )}
        {message.threadRepliesCount > 0 && (
          <button type="button" data-replies onClick={() => onThread?.(message.id)} className="mt-1 flex items-center gap-1 text-xs text-indigo-600">
            <MessageSquare className="h-3 w-3" aria-hidden="true" />
            {message.threadRepliesCount === 1 ? t('common.reply') : t('common.replies', { count: message.threadRepliesCount })}
          </button>
        )}
      </div>
      {toolbarShown && (
        <div className="absolute -top-3 right-4 flex gap-0.5 rounded-md border border-gray-200 bg-white p-0.5 shadow-sm" role="toolbar">
          {onToggleReaction && (
            <ToolbarButton label="React" spoken="Réagir" buttonRef={reactButtonRef} onClick={() => setPickerOpen((open) => !open)}>
              <Smile className="h-4 w-4 text-gray-600" aria-hidden="true" />
            </ToolbarButton>
          )}
          {onThread && (
            <ToolbarButton label="Reply" spoken="Répondre" onClick={() => onThread(message.id)}>
              <MessageSquare className="h-4 w-4 text-gray-600" aria-hidden="true" />
            </ToolbarButton>
          )}
          <ToolbarButton
            label={message.pinned ? t('common.unpinMessage') : t('common.pinMessage')}
            onClick={() => operations.onPin(message.id, Boolean(message.pinned))}
          >
            {message.pinned ? <PinOff className="h-4 w-4 text-amber-600" aria-hidden="true" /> : <Pin className="h-4 w-4 text-gray-600" aria-hidden="true" />}
          </ToolbarButton>
          {own && (
            <ToolbarButton
              label="Edit"
              spoken="Modifier"
              buttonRef={editButtonRef}
              onClick={() => {
                setEditingId(message.id);
                setHovered(false);
              }}
            >
              <Pencil className="h-4 w-4 text-gray-600" aria-hidden="true" />
            </ToolbarButton>
          )}
          {own && (
            <ToolbarButton label="Delete" spoken="Supprimer" onClick={() => operations.onDelete(message.id)}>
              <Trash2 className="h-4 w-4 text-red-600" aria-hidden="true" />
            </ToolbarButton>
          )}
        </div>
      )}
      {pickerOpen && toolbarShown && reactButtonRef.current && onToggleReaction && (
        <ReactionPicker
          anchor={reactButtonRef.current}
          onClose={closePicker}
          onPick={(emoji) => {
            onToggleReaction(message.id, emoji);
            setPickerOpen(false);
            setHovered(false);
          }}
        />
      )}
      {cardOpen && avatarRef.current && (
        <UserCard
          anchor={avatarRef.current}
          onClose={closeCard}
          person={{
            id: message.senderId,
            name: message.senderName,
            avatarUrl: message.senderAvatarUrl,
            actorType: message.senderActorType,
            avatarColor: message.senderAvatarColor,
            isAgent: agent,
          }}
        />
      )}
    </div>
  );
}

function MessageItemView(props: MessageItemProps) {
  if (props.message.messageType === 'system') return <SystemRow message={props.message} slots={props.slots} />;
  return <MessageRow {...props} />;
}

/** One message; drawn again only when one of its own inputs changes. */
export const MessageItem = memo(MessageItemView);
