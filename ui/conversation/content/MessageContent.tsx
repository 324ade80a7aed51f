import { memo, useContext, type MouseEvent } from 'react';
import { ApiContext } from '../../api/context';
import { followContentLink } from './links';
import { renderContent } from './renderContent';

export const DELETED_TEXT = 'Ce message a été supprimé.';

// Compact spacing for rendered Markdown; links indigo, inline code pink on grey.
// contain/isolate keep positioned markup (class names are allowed) inside the body.
const BODY_CLASS = [
  'message-content break-words [overflow-wrap:anywhere] [contain:layout] isolate',
  '[&_p]:my-0.5 [&_ul]:my-0.5 [&_ol]:my-0.5 [&_li]:my-0 [&_blockquote]:my-0.5',
  '[&_h1]:my-1 [&_h2]:my-1 [&_h3]:my-1 [&_h4]:my-1 [&_h5]:my-1 [&_h6]:my-1',
  '[&_ul]:list-disc [&_ol]:list-decimal [&_ul]:pl-5 [&_ol]:pl-5',
  '[&_blockquote]:border-l-2 [&_blockquote]:border-gray-300 [&_blockquote]:pl-2',
  '[&_a]:text-indigo-600 [&_a:hover]:underline',
  '[&_:not(pre)>code]:rounded [&_:not(pre)>code]:bg-gray-100 [&_:not(pre)>code]:px-1 [&_:not(pre)>code]:text-pink-600',
  '[&_pre]:my-1 [&_pre]:overflow-x-auto [&_pre]:whitespace-pre [&_pre]:rounded [&_pre]:bg-gray-50 [&_pre]:p-2 [&_pre]:text-inherit',
  '[&_table]:border-collapse [&_td]:border [&_th]:border [&_td]:px-2 [&_th]:px-2 [&_td]:border-gray-200 [&_th]:border-gray-200',
].join(' ');

interface MessageContentProps {
  content: string;
  deleted?: boolean;
  className?: string;
}

function MessageContentView({ content, deleted = false, className }: MessageContentProps) {
  // Relative links in a message belong to the instance it came from.
  const instanceUrl = useContext(ApiContext)?.baseUrl;
  if (deleted) {
    return <p className="text-gray-400 italic">{DELETED_TEXT}</p>;
  }
  const follow = (event: MouseEvent<HTMLDivElement>) => followContentLink(event, instanceUrl);
  const followMiddle = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button === 1) follow(event);
  };
  return (
    <div className={className ? `${BODY_CLASS} ${className}` : BODY_CLASS} onClick={follow} onAuxClick={followMiddle}>
      {renderContent(content)}
    </div>
  );
}

/** One message body: formatted text, safe links and mention chips. */
export const MessageContent = memo(MessageContentView);
