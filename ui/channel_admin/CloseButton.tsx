// The "Fermer" cross in the head of the members panel and of the add-people view.
import { X } from 'lucide-react';
import { useT } from '../i18n';

export function CloseButton({ onClick }: { onClick: () => void }) {
  const t = useT();
  return (
    <button
      type="button"
      aria-label={t('common.close')}
      onClick={onClick}
      className="rounded-md p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600"
    >
      <X size={16} aria-hidden="true" />
    </button>
  );
}
