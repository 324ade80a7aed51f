import { Bot } from 'lucide-react';
import { useContext, useState } from 'react';
import { ApiContext } from '../../api/context';
import { initials, paletteColor } from './avatarColor';
import { resolveUrl } from './resolveUrl';

export interface AvatarProps {
  name: string;
  actorId?: string | null;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
  isAgent?: boolean;
  /** Side of the square in pixels. */
  size?: number;
  /** Instance address for relative image URLs; defaults to the session's. */
  instanceUrl?: string;
  className?: string;
}

/** A person's or agent's picture, robot or initials on a colour derived from its identity. */
export function Avatar({
  name,
  actorId,
  avatarUrl,
  actorType,
  avatarColor,
  isAgent = false,
  size = 36,
  instanceUrl,
  className = '',
}: AvatarProps) {
  const sessionBase = useContext(ApiContext)?.baseUrl;
  const src = resolveUrl(avatarUrl, instanceUrl ?? sessionBase);
  // Remember which URL failed: a new URL gets a fresh try.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const isBot = actorType ? actorType === 'bot' : isAgent;
  const background = avatarColor || paletteColor(actorId || name);
  const showImage = Boolean(src) && failedSrc !== src;

  return (
    <div
      role="img"
      aria-label={name}
      className={`inline-flex shrink-0 select-none items-center justify-center overflow-hidden rounded-[28%] font-semibold text-white ${className}`}
      style={{ width: size, height: size, backgroundColor: background, fontSize: Math.max(10, Math.round(size * 0.38)) }}
    >
      {showImage ? (
        <img src={src} alt="" className="h-full w-full object-cover" onError={() => setFailedSrc(src)} />
      ) : isBot ? (
        <Bot size={Math.round(size / 2)} aria-hidden="true" data-testid="avatar-robot" />
      ) : (
        <span aria-hidden="true" data-avatar-initials>
          {initials(name)}
        </span>
      )}
    </div>
  );
}
