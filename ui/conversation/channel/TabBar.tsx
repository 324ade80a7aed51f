import { FolderKanban, MessageCircle, Paperclip } from 'lucide-react';
import type { ReactNode } from 'react';
import { useT } from '../../i18n';

export type ChannelTab = 'messages' | 'documents' | 'projects';

interface TabBarProps {
  active: ChannelTab;
  onChange: (tab: ChannelTab) => void;
  hasActiveProject: boolean;
}

export function TabBar({ active, onChange, hasActiveProject }: TabBarProps) {
  const t = useT();
  const tabs: { id: ChannelTab; icon: ReactNode; label: string }[] = [
    { id: 'messages', icon: <MessageCircle className="h-4 w-4" aria-hidden="true" />, label: t('common.messages') },
    { id: 'documents', icon: <Paperclip className="h-4 w-4" aria-hidden="true" />, label: t('common.documents') },
    { id: 'projects', icon: <FolderKanban className="h-4 w-4" aria-hidden="true" />, label: t('activity.projects') },
  ];
  return (
    <div role="tablist" className="flex shrink-0 gap-4 border-b border-gray-200 px-4">
      {tabs.map((tab) => {
        const selected = tab.id === active;
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={selected}
            onClick={() => onChange(tab.id)}
            className={`-mb-px flex items-center gap-1.5 border-b-2 py-2 text-sm transition ${
              selected ? 'border-blue-600 text-blue-600' : 'border-transparent text-gray-500 hover:text-gray-800'
            }`}
          >
            {tab.icon}
            {tab.label}
            {tab.id === 'projects' && hasActiveProject && !selected && (
              <span className="h-1.5 w-1.5 rounded-full bg-indigo-500" data-testid="project-dot" />
            )}
          </button>
        );
      })}
    </div>
  );
}
