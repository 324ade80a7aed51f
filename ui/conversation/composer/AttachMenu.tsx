import { FileCode, FileSearch, Upload } from 'lucide-react';
import { useRef } from 'react';
import { useT } from '../../i18n';
import { useFocusScope } from '../shared/useFocusScope';

interface AttachMenuProps {
  onUpload: () => void;
  onChooseDocument: () => void;
  onSnippet: () => void;
  onClose: () => void;
}

export function AttachMenu({ onUpload, onChooseDocument, onSnippet, onClose }: AttachMenuProps) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  useFocusScope(box, true, { menu: true, onEscape: onClose });
  const entry = (Icon: typeof Upload, label: string, action: () => void) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        onClose();
        action();
      }}
      className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-gray-700 hover:bg-gray-50"
    >
      <Icon size={14} className="text-gray-500" />
      {label}
    </button>
  );
  return (
    <>
      {/* Closes the menu on any click outside it. */}
      <div className="fixed inset-0 z-30" data-testid="attach-menu-layer" onClick={onClose} />
      <div ref={box} role="menu" aria-label={t('common.composer.attachFile', 'Joindre un fichier')} className="absolute bottom-full left-0 z-40 mb-2 w-64 rounded-lg border border-gray-200 bg-white py-1 shadow-lg">
        {entry(Upload, t('common.composer.uploadComputer', 'Charger depuis votre ordinateur'), onUpload)}
        {entry(FileSearch, t('common.composer.chooseDocument', 'Choisir un document'), onChooseDocument)}
        {entry(FileCode, t('common.composer.textSnippet', 'Extrait de texte'), onSnippet)}
      </div>
    </>
  );
}
