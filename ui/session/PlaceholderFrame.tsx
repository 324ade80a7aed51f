import { Avatar } from '../conversation/shared/Avatar';
import { DragStrip } from './DragStrip';
import type { FrameProps } from './sessionServices';

/** Stands in for the application frame until one is registered. */
export function PlaceholderFrame({ currentUser, onSignOut, version }: FrameProps) {
  return (
    <div className="relative flex h-full flex-col items-center justify-center gap-4 bg-white" data-testid="signed-in-shell">
      <DragStrip />
      <Avatar
        name={currentUser.displayName}
        actorId={currentUser.id || undefined}
        avatarUrl={currentUser.avatarUrl}
        actorType={currentUser.actorType}
        avatarColor={currentUser.avatarColor}
        size={56}
      />
      <div className="text-center">
        <p className="text-base font-semibold text-gray-900">{currentUser.displayName}</p>
        {currentUser.email && <p className="text-sm text-gray-500">{currentUser.email}</p>}
      </div>
      <button
        type="button"
        className="rounded-lg border border-red-200 px-4 py-2 text-sm font-medium text-red-600 transition hover:bg-red-50"
        onClick={onSignOut}
      >
        Se déconnecter
      </button>
      {version && <p className="absolute bottom-3 text-xs text-gray-400">velnix {version}</p>}
    </div>
  );
}
