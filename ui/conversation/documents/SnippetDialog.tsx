// Creates a text document on the instance and hands it to the composer.
import { useEffect, useRef, useState } from 'react';
import { useApi } from '../../api/context';
import { createSnippet } from '../../api/endpoints';
import type { DocumentSummary } from '../../api/types';
import { useT } from '../../i18n';
import { DialogFrame } from '../shared';

export interface SnippetDialogProps {
  open: boolean;
  onClose: () => void;
  onCreated: (doc: DocumentSummary) => void;
}

const FOCUS_DELAY_MS = 100;

export function SnippetDialog({ open, onClose, onCreated }: SnippetDialogProps) {
  const t = useT();
  const api = useApi();
  const [name, setName] = useState('');
  const [content, setContent] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const contentRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => contentRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open]);

  const close = () => {
    setName('');
    setContent('');
    setError(null);
    onClose();
  };

  const create = async () => {
    if (content.trim() === '' || creating) return;
    setCreating(true);
    setError(null);
    try {
      const trimmed = name.trim();
      const doc = await createSnippet(api.client, trimmed ? { name: trimmed, content } : { content });
      onCreated(doc);
      setName('');
      setContent('');
      onClose();
    } catch (caught) {
      const message = caught instanceof Error && caught.message ? caught.message : 'An error occurred';
      setError(message);
    } finally {
      setCreating(false);
    }
  };

  const cannotCreate = content.trim() === '' || creating;
  return (
    <DialogFrame
      open={open}
      onClose={close}
      size="xl"
      title={t('common.composer.textSnippet', 'Extrait de texte')}
      footer={
        <>
          <button type="button" onClick={close} className="rounded-md px-3 py-1.5 text-sm text-gray-600 hover:bg-gray-100">
            {t('common.detailsCancel', 'Annuler')}
          </button>
          <button
            type="button"
            disabled={cannotCreate}
            onClick={() => void create()}
            className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
          >
            {creating ? '...' : t('common.composer.createSnippet', 'Créer')}
          </button>
        </>
      }
    >
      {error && <div className="mb-3 rounded-md border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700" role="alert">{error}</div>}
      <label className="mb-1 block text-sm font-medium text-gray-700" htmlFor="snippet-name">
        {t('common.composer.snippetName', 'Nom')}
      </label>
      <input
        id="snippet-name"
        value={name}
        onChange={(event) => setName(event.target.value)}
        placeholder={t('common.composer.snippetNamePlaceholder', 'nom-extrait (optionnel)')}
        className="mb-3 w-full rounded-md border border-gray-300 px-2 py-1.5 text-sm outline-none focus:border-indigo-400"
      />
      <label className="mb-1 block text-sm font-medium text-gray-700" htmlFor="snippet-content">
        {t('common.composer.snippetContent', 'Contenu')}
      </label>
      <textarea
        id="snippet-content"
        ref={contentRef}
        rows={12}
        value={content}
        onChange={(event) => setContent(event.target.value)}
        placeholder={t('common.composer.snippetContentPlaceholder', 'Écrivez votre texte ou markdown ici...')}
        className="w-full resize-y rounded-md border border-gray-300 px-2 py-1.5 font-mono text-sm outline-none focus:border-indigo-400"
      />
    </DialogFrame>
  );
}
