// The message composer at the foot of a channel: rich editor with chips and popups,
// formatting bar, attachments, drafts and sending. Loaded on demand through Composer.
import { EditorContent, useEditorState } from '@tiptap/react';
import { AtSign, CirclePlus, Paperclip, Plus, Send, Smile, Type } from 'lucide-react';
import { useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type ReactNode, type Ref } from 'react';
import { useApi } from '../../api/context';
import type { DocumentSummary } from '../../api/types';
import { useT } from '../../i18n';
import { draftKey } from '../../session/storageKeys';
import { useAppStore } from '../../state/appStore';
import { DocumentPicker, SnippetDialog } from '../documents';
import { parseMarkdown, serializeEditorContent } from '../editorMarkdown';
import { ReactionPicker } from '../messageList/ReactionPicker';
import { AttachMenu } from './AttachMenu';
import { AttachmentStrip } from './AttachmentStrip';
import { existingAttachment, uploadAll, uploadAttachment, withProgress } from './attachments';
import { changeAttachments, composerSession, nextSentStamp, updateComposerSession, useComposerSession } from './composerSessions';
import { DraftKeeper } from './draftKeeper';
import { FormattingBar } from './FormattingBar';
import { insertTrigger } from './formatting';
import { composerKeyAction } from './keyRules';
import { MentionList } from './MentionList';
import { useRichEditor } from './useRichEditor';

/** Whether an element of the page other than the document itself holds the focus. */
function focusIsElsewhere(): boolean {
  const active = document.activeElement;
  return active !== null && active !== document.body && active !== document.documentElement;
}

export interface ComposerHandle {
  addFiles: (files: File[]) => void;
}

export interface ComposerProps {
  channelId: string;
  /** For a thread composer. */
  parentId?: string;
  /** A promise keeps the text until it settles, and keeps it when it rejects. */
  onSend: (text: string, attachmentIds?: string[]) => unknown;
  onTyping?: () => void;
  onEditLastMessage?: () => void;
  disabled?: boolean;
  ref?: Ref<ComposerHandle>;
}

const EDITOR_CLASS = 'min-h-10 max-h-40 overflow-y-auto px-3 py-2 text-sm outline-none';

function BarButton({ label, active, onPress, children }: { label: string; active?: boolean; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onPress}
      className={`rounded p-1.5 ${active ? 'bg-gray-200 text-gray-800' : 'text-gray-500 hover:bg-gray-200'}`}
    >
      {children}
    </button>
  );
}

export function RichComposer({ channelId, parentId, onSend, onTyping, onEditLastMessage, disabled = false, ref }: ComposerProps) {
  const t = useT();
  const api = useApi();
  const key = draftKey(channelId, parentId);
  const [showFormatting, setShowFormatting] = useState(false);
  const [attachOpen, setAttachOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [snippetOpen, setSnippetOpen] = useState(false);
  const [emojiAnchor, setEmojiAnchor] = useState<HTMLElement | null>(null);
  // Picked attachments and the send in flight outlive this view (tabs, channel switches).
  const session = useComposerSession(key);
  const pending = session.attachments;
  const sending = session.sending;
  const fileInputRef = useRef<HTMLInputElement>(null);
  const emojiButtonRef = useRef<HTMLSpanElement>(null);

  const keeper = useMemo(
    () => new DraftKeeper({ setDraft: (k, v) => useAppStore.getState().setDraft(k, v), removeDraft: (k) => useAppStore.getState().removeDraft(k) }),
    [],
  );

  // Read at event time by editor callbacks built once.
  const live = useRef({ onSend, onTyping, onEditLastMessage, disabled, key });
  live.current = { onSend, onTyping, onEditLastMessage, disabled, key };
  const sendRef = useRef<() => void>(() => {});

  const { editor, popup, programmatic } = useRichEditor({
    channelId,
    commands: true,
    className: EDITOR_CLASS,
    label: 'Écrire un message',
    onKeyDown: (event, ed, suggestionPopup) => {
      const action = composerKeyAction(event, {
        popupOpen: suggestionPopup.offersChoice(),
        editorBlank: ed.getText().trim() === '',
        canEditLast: !!live.current.onEditLastMessage,
      });
      if (action === 'editLast') {
        event.preventDefault();
        live.current.onEditLastMessage?.();
        return true;
      }
      if (action === 'send') {
        event.preventDefault();
        sendRef.current();
        return true;
      }
      return false;
    },
    onChange: (ed, byUser) => {
      // Loading a draft or clearing after a send is not typing.
      if (byUser) live.current.onTyping?.();
      keeper.save(serializeEditorContent(ed.getJSON()));
    },
  });

  const isEmpty = useEditorState({ editor, selector: ({ editor: e }) => e.isEmpty });

  // Drafts: switch keys and load the draft of the new key.
  useEffect(() => {
    if (keeper.currentKey === key) return;
    keeper.switchTo(key);
    const draft = keeper.read();
    programmatic(() => {
      if (draft) editor.commands.setContent(parseMarkdown(draft));
      else editor.commands.clearContent(true);
    });
  }, [editor, keeper, key, programmatic]);

  // A send of this key went out (from this view or from one that has gone since): its text
  // leaves the editor and the draft.
  const seenSend = useRef({ key, stamp: session.sentStamp });
  useEffect(() => {
    const seen = seenSend.current;
    seenSend.current = { key, stamp: session.sentStamp };
    if (seen.key !== key || session.sentStamp <= seen.stamp) return;
    programmatic(() => editor.commands.clearContent(true));
    keeper.clear(key);
  }, [editor, keeper, key, programmatic, session.sentStamp]);

  useEffect(() => () => keeper.dispose(), [keeper]);

  // A draft changed elsewhere (e.g. removed on the drafts page) becomes the latest text.
  useEffect(
    () =>
      useAppStore.subscribe((state, previous) => {
        const k = live.current.key;
        if (state.drafts[k] !== previous.drafts[k]) keeper.storeChanged(state.drafts[k]);
      }),
    [keeper],
  );

  // Closed to typing while files upload: the editor is cleared once they are sent, and words
  // typed in the meantime would go with it.
  const locked = disabled || sending;
  const focusedOnce = useRef(false);
  useEffect(() => {
    editor.setEditable(!locked, false);
    if (locked) return;
    // The editor's code can arrive after the user went elsewhere (Tab through the sidebar):
    // its first focus does not take the focus from them.
    const first = !focusedOnce.current;
    focusedOnce.current = true;
    if (first && focusIsElsewhere()) return;
    editor.commands.focus('end');
  }, [editor, locked]);

  const addFiles = useCallback((files: File[]) => {
    if (files.length > 0) changeAttachments(live.current.key, (list) => [...list, ...files.map(uploadAttachment)]);
  }, []);
  const addDocument = useCallback(
    (doc: DocumentSummary) => changeAttachments(live.current.key, (list) => [...list, existingAttachment(doc)]),
    [],
  );
  useImperativeHandle(ref, () => ({ addFiles }), [addFiles]);

  const send = useCallback(async () => {
    const { disabled: off, key: sentKey, onSend: deliver } = live.current;
    const { sending: busy, attachments } = composerSession(sentKey);
    if (off || busy) return;
    const text = serializeEditorContent(editor.getJSON());
    if (text.trim() === '' && attachments.length === 0) return;
    updateComposerSession(sentKey, () => ({ sending: true }));
    // Written to the key sent from, wherever the composer is by then.
    const setPending = (change: Parameters<typeof changeAttachments>[1]) => changeAttachments(sentKey, change);

    const uploads = attachments.filter((a) => a.type === 'upload' && a.file);
    const existing = attachments.filter((a) => a.type === 'existing' && a.attachableId).map((a) => a.attachableId as string);
    let ids = existing;
    if (uploads.length > 0) {
      const uploading = new Set(uploads.map((a) => a.id));
      setPending((list) => list.map((a) => (uploading.has(a.id) ? { ...a, uploading: true, progress: 0 } : a)));
      const uploaded = await uploadAll(
        uploads.map((a) => a.file as File),
        (form, onUploadProgress) => api.channels.uploadFile(form, { onUploadProgress }),
        (index, percent) => setPending((list) => withProgress(list, uploads[index].id, percent)),
      );
      ids = [...existing, ...uploaded];
      if (text.trim() === '' && ids.length === 0) {
        // Every upload failed and there is no text: nothing to send, keep what was written.
        setPending((list) => list.map((a) => (uploading.has(a.id) ? { ...a, uploading: false } : a)));
        updateComposerSession(sentKey, () => ({ sending: false }));
        return;
      }
    }
    const outcome = deliver(text, ids.length > 0 ? ids : undefined);
    // A sender that answers with a promise clears the composer only once the message went out:
    // on a failure the words and files stay for another try (the sender shows the error).
    if (outcome instanceof Promise) {
      try {
        await outcome;
      } catch {
        setPending((list) => list.map((a) => ({ ...a, uploading: false })));
        updateComposerSession(sentKey, () => ({ sending: false }));
        return;
      }
    }

    // The composer may have gone or moved to another channel while files uploaded: the draft is
    // cleared here, and whichever composer shows the key clears its text (see seenSend).
    keeper.clear(sentKey);
    const sent = new Set(attachments.map((a) => a.id));
    updateComposerSession(sentKey, (current) => ({
      attachments: current.attachments.filter((a) => !sent.has(a.id)),
      sending: false,
      sentStamp: nextSentStamp(),
    }));
  }, [api, editor, keeper]);
  sendRef.current = () => void send();

  const canSend = (!isEmpty || pending.length > 0) && !sending && !disabled;
  const removeAttachment = (id: string) => changeAttachments(key, (list) => list.filter((a) => a.id !== id));
  const insertEmoji = (emoji: string) => {
    editor.chain().focus().insertContent(emoji).run();
    setEmojiAnchor(null);
  };

  return (
    <div className="border-t border-gray-100 px-4 py-3" data-composer={channelId} data-region="composer" role="region" aria-label="Rédaction">
      <div className="relative rounded-xl border border-gray-200 bg-gray-50 focus-within:border-indigo-400">
        {showFormatting && <FormattingBar editor={editor} />}
        <div className={`relative ${sending || disabled ? 'pointer-events-none opacity-50' : ''}`} data-region-focus>
          {isEmpty && (
            <div className="pointer-events-none absolute top-2 left-3 text-sm text-gray-400" aria-hidden="true">
              {t('common.typeMessage', 'Écrire un message...')}
            </div>
          )}
          <EditorContent editor={editor} />
        </div>
        {pending.length > 0 && <AttachmentStrip items={pending} onRemove={removeAttachment} />}
        {pickerOpen && <DocumentPicker onPick={addDocument} onClose={() => setPickerOpen(false)} />}
        <div className="flex items-center gap-0.5 px-2 pb-1.5">
          <span className="relative">
            <BarButton label={t('common.composer.attachFile', 'Joindre un fichier')} active={attachOpen} onPress={() => setAttachOpen((open) => !open)}>
              <CirclePlus size={16} />
            </BarButton>
            {attachOpen && (
              <AttachMenu
                onClose={() => setAttachOpen(false)}
                onUpload={() => fileInputRef.current?.click()}
                onChooseDocument={() => setPickerOpen(true)}
                onSnippet={() => setSnippetOpen(true)}
              />
            )}
          </span>
          <BarButton
            label={showFormatting ? t('common.composer.hideFormatting', 'Masquer la mise en forme') : t('common.composer.formatting', 'Mise en forme')}
            active={showFormatting}
            onPress={() => setShowFormatting((shown) => !shown)}
          >
            <Type size={16} />
          </BarButton>
          <span ref={emojiButtonRef}>
            <BarButton label="Emoji" onPress={() => setEmojiAnchor((anchor) => (anchor ? null : emojiButtonRef.current))}>
              <Smile size={16} />
            </BarButton>
          </span>
          <BarButton label="Mention" onPress={() => insertTrigger(editor, '@')}>
            <AtSign size={16} />
          </BarButton>
          <BarButton label="Document" onPress={() => insertTrigger(editor, '+')}>
            <Plus size={16} />
          </BarButton>
          <span className="mx-1 h-4 w-px bg-gray-300" />
          <BarButton label={t('common.composer.attachFile', 'Joindre un fichier')} onPress={() => fileInputRef.current?.click()}>
            <Paperclip size={16} />
          </BarButton>
          <input
            ref={fileInputRef}
            type="file"
            multiple
            hidden
            data-testid="composer-file-input"
            onChange={(event) => {
              addFiles(Array.from(event.target.files ?? []));
              // Reset so that choosing the same file again still reports a change.
              event.target.value = '';
            }}
          />
          <button
            type="button"
            title={t('common.send', 'Envoyer')}
            aria-label={t('common.send', 'Envoyer')}
            disabled={!canSend}
            onClick={() => void send()}
            className={`ml-auto rounded-md p-1.5 ${canSend ? 'bg-indigo-600 text-white hover:bg-indigo-700' : 'cursor-default text-gray-400'}`}
          >
            <Send size={16} />
          </button>
        </div>
      </div>
      <SnippetDialog open={snippetOpen} onClose={() => setSnippetOpen(false)} onCreated={addDocument} />
      {emojiAnchor && <ReactionPicker anchor={emojiAnchor} onPick={insertEmoji} onClose={() => setEmojiAnchor(null)} />}
      <MentionList popup={popup} />
    </div>
  );
}
