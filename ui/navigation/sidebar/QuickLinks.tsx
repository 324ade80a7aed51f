import { BookMarked, PenLine, Search, type LucideIcon } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useT } from '../../i18n';
import { UnreadBadge } from './marks';

function QuickLink({ icon: Icon, label, badge = 0, onClick }: { icon: LucideIcon; label: string; badge?: number; onClick: () => void }) {
  const lit = badge > 0;
  return (
    <button
      type="button"
      onClick={onClick}
      // The dimmed links are drawn lighter so that, at 60 %, they still read clearly.
      className={`flex w-full items-center gap-2 rounded-md px-2 py-1 text-sm transition-opacity hover:bg-white/5 hover:text-gray-200 ${lit ? 'text-gray-400' : 'text-gray-200 opacity-60 hover:opacity-100'}`}
    >
      <Icon size={15} aria-hidden="true" className="shrink-0" />
      <span className="min-w-0 flex-1 truncate text-left">{label}</span>
      {lit && <UnreadBadge count={badge} />}
    </button>
  );
}

export interface QuickLinksProps {
  totalUnread: number;
  draftCount: number;
  onOpenDirectory: () => void;
}

export function QuickLinks({ totalUnread, draftCount, onOpenDirectory }: QuickLinksProps) {
  const t = useT();
  const navigate = useNavigate();
  return (
    <div className="mt-2 space-y-px">
      <QuickLink icon={BookMarked} label={t('common.unreadMessages')} badge={totalUnread} onClick={() => navigate('/unread')} />
      {draftCount > 0 && (
        <QuickLink icon={PenLine} label={t('common.drafts')} badge={draftCount} onClick={() => navigate('/drafts')} />
      )}
      <QuickLink icon={Search} label={t('common.directory')} onClick={onOpenDirectory} />
    </div>
  );
}
