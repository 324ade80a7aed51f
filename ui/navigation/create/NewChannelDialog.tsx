import { useState } from 'react';
import { useApi } from '../../api/context';
import type { ActorSummary } from '../../api/types';
import { useT } from '../../i18n';
import { channelNamePreview } from './channelNamePreview';
import { ChannelTypeCards, type NewChannelType } from './ChannelTypeCards';
import { CreateDialogFrame, DialogButtons, ErrorText, FIELD_CLASS, FieldLabel } from './CreateDialogFrame';
import { MemberPicker } from './MemberPicker';
import { useCreation } from './useCreation';

export interface CreationDialogProps {
  onClose: () => void;
}

export function NewChannelDialog({ onClose }: CreationDialogProps) {
  const t = useT();
  const channels = useApi().channels;
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [channelType, setChannelType] = useState<NewChannelType>('public');
  const [members, setMembers] = useState<ActorSummary[]>([]);
  const { creating, error, create } = useCreation('Erreur lors de la création', onClose);

  const preview = channelNamePreview(name);
  const blank = name.trim() === '';
  const optional = t('common.optional', 'optionnel');

  const submit = () => {
    if (blank) return;
    const trimmedDescription = description.trim();
    create(() =>
      channels.create({
        name: name.trim(),
        description: trimmedDescription === '' ? undefined : trimmedDescription,
        channelType,
        memberIds: members.length > 0 ? members.map((m) => m.id) : undefined,
      }),
    );
  };

  return (
    <CreateDialogFrame title={t('channels.createChannel', 'Créer un canal')} onClose={onClose} testId="new-channel-dialog">
      <div className="space-y-4">
        <div>
          <FieldLabel htmlFor="new-channel-name" text={t('channels.name', 'Nom')} />
          <input
            id="new-channel-name"
            type="text"
            autoFocus
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder="ex: design, marketing..."
            className={FIELD_CLASS}
          />
          {preview !== '' && (
            <p data-testid="channel-name-preview" className="mt-1 text-xs text-gray-400">
              #{preview}
            </p>
          )}
        </div>
        <div>
          <FieldLabel htmlFor="new-channel-description" text={t('channels.description', 'Description')} optional={optional} />
          <textarea
            id="new-channel-description"
            rows={2}
            value={description}
            onChange={(e) => setDescription(e.target.value)}
            className={`${FIELD_CLASS} resize-none`}
          />
        </div>
        <div>
          <FieldLabel text={t('channels.type', 'Type')} />
          <ChannelTypeCards value={channelType} onChange={setChannelType} />
        </div>
        <div>
          <FieldLabel text={t('channels.members', 'Membres')} optional={optional} />
          <MemberPicker chosen={members} onChange={setMembers} />
        </div>
        <ErrorText text={error} />
        <DialogButtons
          cancelLabel={t('common.cancel', 'Annuler')}
          createLabel={t('channels.create', 'Créer')}
          creating={creating}
          disabled={blank || creating}
          onCancel={onClose}
          onCreate={submit}
        />
      </div>
    </CreateDialogFrame>
  );
}
