// The inline editor in the shape the message rows host it. Its code comes with the
// composer's, which is loaded by the time a message is edited; a first edit before that
// shows the message in a waiting box.
import type { Message } from '../../api/types';
import { useLoadedModules } from '../../session/lazyModules';
import { editorModules } from './editorModules';
import { EditorLoadFailure } from './EditorLoadFailure';

export interface MessageInlineEditorProps {
  message: Message;
  onSave: (text: string) => void;
  onCancel: () => void;
}

export function MessageInlineEditor({ message, onSave, onCancel }: MessageInlineEditorProps) {
  const { modules, failed, retry } = useLoadedModules(editorModules);
  if (modules) {
    return <modules.InlineEditor channelId={message.channelId} content={message.content} onSave={onSave} onCancel={onCancel} />;
  }
  return (
    <div className="rounded-md border border-gray-200 bg-gray-50">
      {failed ? (
        <EditorLoadFailure onRetry={retry}>
          <button type="button" onClick={onCancel} className="rounded-md px-2 py-1 text-gray-600 hover:bg-gray-100">
            Annuler
          </button>
        </EditorLoadFailure>
      ) : (
        <div aria-busy="true" className="px-2 py-1 text-sm whitespace-pre-wrap text-gray-400">
          {message.content}
        </div>
      )}
    </div>
  );
}
