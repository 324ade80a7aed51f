import { Hash, Lock, type LucideIcon } from 'lucide-react';
import { useT } from '../../i18n';

export type NewChannelType = 'public' | 'private';

function Card({
  icon: Icon,
  title,
  text,
  chosen,
  onChoose,
}: {
  icon: LucideIcon;
  title: string;
  text: string;
  chosen: boolean;
  onChoose: () => void;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={chosen}
      onClick={onChoose}
      className={`flex flex-1 flex-col items-start gap-1 rounded-lg border p-3 text-left transition ${
        chosen ? 'border-indigo-500 bg-indigo-500/10' : 'border-white/10 hover:border-white/20'
      }`}
    >
      <span className="flex items-center gap-1.5 text-sm font-medium text-white">
        <Icon size={14} aria-hidden="true" />
        {title}
      </span>
      <span className="text-xs text-gray-400">{text}</span>
    </button>
  );
}

export function ChannelTypeCards({ value, onChange }: { value: NewChannelType; onChange: (type: NewChannelType) => void }) {
  const t = useT();
  return (
    <div role="radiogroup" aria-label={t('channels.type', 'Type')} className="flex gap-2">
      <Card
        icon={Hash}
        title={t('channels.public', 'Public')}
        text={t('channels.publicDesc', 'Tout le monde peut rejoindre')}
        chosen={value === 'public'}
        onChoose={() => onChange('public')}
      />
      <Card
        icon={Lock}
        title={t('channels.private', 'Privé')}
        text={t('channels.privateDesc', 'Sur invitation uniquement')}
        chosen={value === 'private'}
        onChoose={() => onChange('private')}
      />
    </div>
  );
}
