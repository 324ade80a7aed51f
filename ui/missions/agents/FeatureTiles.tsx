import { Brain, FileText, Link2, Users, type LucideIcon } from 'lucide-react';
import { useT } from '../../i18n';

const TILES: readonly { icon: LucideIcon; tint: string; key: string }[] = [
  { icon: Brain, tint: 'bg-purple-50 text-purple-600', key: 'common.agentModal.featureMemory' },
  { icon: FileText, tint: 'bg-blue-50 text-blue-600', key: 'common.agentModal.featureDocs' },
  { icon: Users, tint: 'bg-green-50 text-green-600', key: 'common.agentModal.featureMentions' },
  { icon: Link2, tint: 'bg-amber-50 text-amber-600', key: 'common.agentModal.featureCollab' },
];

export function FeatureTiles() {
  const t = useT();
  return (
    <ul className="grid grid-cols-2 gap-2">
      {TILES.map(({ icon: Icon, tint, key }) => (
        <li key={key} className={`flex items-start gap-2 rounded-lg p-2.5 text-xs ${tint}`}>
          <Icon size={16} aria-hidden="true" className="mt-0.5 shrink-0" />
          <span className="text-gray-700">{t(key)}</span>
        </li>
      ))}
    </ul>
  );
}
