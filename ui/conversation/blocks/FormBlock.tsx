import { Clock, LoaderCircle } from 'lucide-react';
import { useMemo, useState, type FormEvent } from 'react';
import type { InteractionValues } from '../../api/types';
import { useT } from '../../i18n';
import { blockIdOf, list, readFormField, text, type Block, type FormField } from './schema';
import { interactionAccepted, type Interact } from './types';

interface FormBlockProps {
  block: Block;
  messageId: string;
  currentUserId?: string | null;
  onInteract?: Interact;
}

function initialValues(fields: FormField[]): InteractionValues {
  const values: InteractionValues = {};
  for (const field of fields) values[field.key] = field.type === 'checkbox' ? false : '';
  return values;
}

const CONTROL = 'w-full rounded-md border px-2 py-1.5 text-sm outline-none focus:border-indigo-400 disabled:opacity-60';

export function FormBlock({ block, messageId, currentUserId, onInteract }: FormBlockProps) {
  const t = useT();
  const fields = useMemo(() => list(block, 'fields').map(readFormField), [block]);
  const [values, setValues] = useState<InteractionValues>(() => initialValues(fields));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [submitted, setSubmitted] = useState(false);
  const blockId = blockIdOf(block);
  const visibleTo = text(block, 'visibleTo');

  if (visibleTo && currentUserId && visibleTo !== currentUserId) {
    return (
      <div className="flex items-center gap-2 rounded-md bg-amber-50 px-3 py-2 text-sm text-amber-700" data-block="form">
        <Clock size={14} />
        Action en attente de validation
      </div>
    );
  }

  const change = (key: string, value: string | boolean) => {
    setValues((current) => ({ ...current, [key]: value }));
    setErrors((current) => {
      if (!(key in current)) return current;
      const next = { ...current };
      delete next[key];
      return next;
    });
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!onInteract || !blockId || submitted) return;
    const found: Record<string, string> = {};
    for (const field of fields) {
      // A check box counts as filled either way.
      if (field.required && field.type !== 'checkbox' && values[field.key] === '') {
        found[field.key] = t('common.fieldRequired', 'Ce champ est requis');
      }
    }
    if (Object.keys(found).length > 0) {
      setErrors(found);
      return;
    }
    setSubmitted(true);
    // A refused answer gives the form back with the values typed.
    void interactionAccepted(() => onInteract(messageId, blockId, 'submit', values)).then((accepted) => {
      if (!accepted) setSubmitted(false);
    });
  };

  const required = <span className="ml-0.5 text-red-500">*</span>;

  return (
    <form onSubmit={submit} noValidate className="my-1 flex flex-col gap-3 rounded-lg border border-gray-200 p-3" data-block="form">
      {fields.map((field, i) => {
        const id = `${messageId}-${blockId}-${i}`;
        const error = errors[field.key];
        const border = error ? 'border-red-500' : 'border-gray-300';
        const value = values[field.key];
        const textValue = typeof value === 'string' ? value : '';
        if (field.type === 'checkbox') {
          return (
            <label key={i} className="flex items-center gap-2 text-sm text-gray-700">
              <input type="checkbox" disabled={submitted} checked={value === true} onChange={(e) => change(field.key, e.target.checked)} />
              <span>
                {field.caption}
                {field.required && required}
              </span>
            </label>
          );
        }
        let control;
        if (field.type === 'textarea') {
          control = <textarea id={id} rows={3} className={`${CONTROL} ${border} resize-y`} placeholder={field.placeholder} disabled={submitted} value={textValue} onChange={(e) => change(field.key, e.target.value)} />;
        } else if (field.type === 'select') {
          control = (
            <select id={id} className={`${CONTROL} ${border}`} disabled={submitted} value={textValue} onChange={(e) => change(field.key, e.target.value)}>
              <option value="">{field.placeholder || '—'}</option>
              {field.options.map((option, k) => (
                <option key={k} value={option.value}>
                  {option.label}
                </option>
              ))}
            </select>
          );
        } else {
          // A one-line field submits the form on Enter through the form itself.
          control = <input id={id} type={field.type === 'date' ? 'date' : 'text'} className={`${CONTROL} ${border}`} placeholder={field.placeholder} disabled={submitted} value={textValue} onChange={(e) => change(field.key, e.target.value)} />;
        }
        return (
          <div key={i} className="flex flex-col gap-1">
            <label htmlFor={id} className="text-sm font-medium text-gray-700">
              {field.caption}
              {field.required && required}
            </label>
            {control}
            {error && <span className="text-xs text-red-600">{error}</span>}
          </div>
        );
      })}
      <button type="submit" disabled={submitted} className="flex items-center gap-1 self-start rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700 disabled:opacity-60">
        {submitted && <LoaderCircle size={14} className="animate-spin" data-testid="spinner" />}
        {text(block, 'submit_label', 'submitLabel') || t('common.submit', 'Soumettre')}
      </button>
    </form>
  );
}
