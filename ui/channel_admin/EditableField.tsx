// A labelled value that admins may edit in place with "Enregistrer" and "Annuler".
import { useState } from 'react';
import { useT } from '../i18n';

export interface EditableFieldProps {
  label: string;
  /** The value as shown (the name with its prefix). */
  shown: string;
  /** The value the text field starts from. */
  raw: string;
  /** Shown when there is no value. */
  empty: string;
  canEdit: boolean;
  editing: boolean;
  onEdit: () => void;
  onCancel: () => void;
  onSave: (text: string) => void;
}

export function EditableField({ label, shown, raw, empty, canEdit, editing, onEdit, onCancel, onSave }: EditableFieldProps) {
  const t = useT();
  const [draft, setDraft] = useState(raw);
  const [wasEditing, setWasEditing] = useState(editing);
  // Each edit starts again from the current value.
  if (wasEditing !== editing) {
    setWasEditing(editing);
    if (editing) setDraft(raw);
  }

  return (
    <div data-field={label}>
      <div className="flex items-center justify-between">
        <span className="text-sm font-semibold text-gray-900">{label}</span>
        {canEdit && !editing && (
          <button type="button" onClick={onEdit} className="text-sm text-indigo-600 hover:underline">
            {t('common.detailsEdit')}
          </button>
        )}
      </div>
      {editing ? (
        <div className="mt-1 space-y-2">
          <input
            autoFocus
            aria-label={label}
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
            className="w-full rounded-md border border-gray-300 px-2.5 py-1.5 text-sm outline-none focus:border-indigo-400"
          />
          <div className="flex gap-2">
            <button
              type="button"
              onClick={() => onSave(draft)}
              className="rounded-md bg-indigo-600 px-3 py-1 text-sm text-white hover:bg-indigo-700"
            >
              {t('common.detailsSave')}
            </button>
            <button type="button" onClick={onCancel} className="rounded-md px-3 py-1 text-sm text-gray-600 hover:bg-gray-100">
              {t('common.detailsCancel')}
            </button>
          </div>
        </div>
      ) : (
        <p className={`mt-0.5 text-sm ${shown ? 'text-gray-700' : 'text-gray-500'}`}>{shown || empty}</p>
      )}
    </div>
  );
}
