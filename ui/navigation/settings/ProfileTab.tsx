import { Camera, Loader2, LogOut } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useApi } from '../../api/context';
import type { UserProfile } from '../../api/types';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';
import type { CurrentUser } from '../../session/currentUser';

export interface ProfileTabProps {
  currentUser: CurrentUser;
  onSignOut?: () => void;
  onPhotoChanged: (profile: UserProfile) => void;
}

/** Photo, names, e-mail and sign-out of the signed-in user. */
export function ProfileTab({ currentUser, onSignOut, onPhotoChanged }: ProfileTabProps) {
  const t = useT();
  const { me } = useApi();
  const chooser = useRef<HTMLInputElement>(null);
  const alive = useRef(true);
  const [avatarUrl, setAvatarUrl] = useState(currentUser.avatarUrl ?? null);
  const [uploading, setUploading] = useState(false);
  const [photoError, setPhotoError] = useState<string | null>(null);

  // Late upload answers after the tab has gone are dropped.
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const onFileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied so that choosing the same file again fires a change.
    event.target.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      setPhotoError(t('settings.avatarInvalid', 'Choisissez une image.'));
      return;
    }
    setPhotoError(null);
    setUploading(true);
    me.uploadAvatar(file)
      .then((profile) => {
        if (!alive.current) return;
        setAvatarUrl(profile.avatarUrl ?? null);
        onPhotoChanged(profile);
      })
      .catch(() => {
        if (alive.current) setPhotoError(t('settings.avatarError', 'Échec du téléversement. Réessayez.'));
      })
      .finally(() => {
        if (alive.current) setUploading(false);
      });
  };

  const changePhotoLabel = t('settings.changePhoto', 'Changer la photo de profil');
  return (
    <div className="space-y-5">
      <div className="flex items-center gap-4">
        <button
          type="button"
          title={changePhotoLabel}
          disabled={uploading}
          onClick={() => chooser.current?.click()}
          className="group relative shrink-0 rounded-[28%] focus:outline-none focus-visible:ring-2 focus-visible:ring-indigo-500 disabled:cursor-wait"
        >
          {/* Named by its action: the picture (and its initials) is not what the button says. */}
          <span className="sr-only">{changePhotoLabel}</span>
          <span aria-hidden="true" className="block">
            <Avatar
              name={currentUser.displayName}
              actorId={currentUser.id}
              avatarUrl={avatarUrl}
              actorType={currentUser.actorType}
              avatarColor={currentUser.avatarColor}
              size={64}
            />
          </span>
          <span
            aria-hidden="true"
            className={`absolute inset-0 flex items-center justify-center rounded-[28%] bg-black/50 text-white transition ${
              uploading ? 'opacity-100' : 'opacity-0 group-hover:opacity-100'
            }`}
          >
            {uploading ? <Loader2 size={22} className="animate-spin" data-testid="photo-spinner" /> : <Camera size={22} />}
          </span>
        </button>
        <input
          ref={chooser}
          type="file"
          accept="image/*"
          className="hidden"
          data-testid="photo-chooser"
          onChange={onFileChosen}
        />
        <div className="min-w-0">
          <div className="truncate text-base font-semibold text-gray-100">{currentUser.displayName}</div>
          <div className="truncate text-sm text-gray-400">{currentUser.email}</div>
          {photoError && (
            <div role="alert" className="mt-1 text-xs text-red-400">
              {photoError}
            </div>
          )}
        </div>
      </div>
      <div className="grid grid-cols-2 gap-4">
        <NameField label={t('settings.firstName', 'Prénom')} value={currentUser.firstName} />
        <NameField label={t('settings.lastName', 'Nom')} value={currentUser.lastName} />
      </div>
      {onSignOut && (
        <button
          type="button"
          onClick={onSignOut}
          className="flex items-center gap-2 rounded-lg border border-red-500/60 px-3 py-1.5 text-sm font-medium text-red-400 transition hover:bg-red-500/10"
        >
          <LogOut size={16} aria-hidden="true" />
          {t('settings.logout', 'Se déconnecter')}
        </button>
      )}
    </div>
  );
}

function NameField({ label, value }: { label: string; value: string | undefined }) {
  return (
    <div>
      <div className="text-xs font-medium uppercase tracking-wide text-gray-400">{label}</div>
      <div className="mt-1 text-sm text-gray-100">{value ? value : '—'}</div>
    </div>
  );
}
