import { useEffect, useState } from 'react';
import { useApi } from '../../api/context';
import type { AgentProfile, Id } from '../../api/types';
import { useT } from '../../i18n';
import { AgentChoiceList } from './AgentChoiceList';
import { CreateDialogFrame, DialogButtons, ErrorText, FIELD_CLASS, FieldLabel } from './CreateDialogFrame';
import type { CreationDialogProps } from './NewChannelDialog';
import { useCreation } from './useCreation';

/** The instance's agents, asked for when the dialog opens; a lone agent is chosen at once. */
function useProjectAgents(onLoneAgent: (agentId: Id) => void) {
  const agentsApi = useApi().agents;
  const [agents, setAgents] = useState<AgentProfile[]>([]);
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let current = true;
    agentsApi
      .list()
      .then(
        (list) => {
          if (!current) return;
          const found = Array.isArray(list) ? list : [];
          setAgents(found);
          if (found.length === 1) onLoneAgent(found[0].id);
        },
        () => {
          if (current) setAgents([]);
        },
      )
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
    // Asked once per opening; the chooser callback is a state setter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [agentsApi]);
  return { agents, loading };
}

export function NewProjectDialog({ onClose }: CreationDialogProps) {
  const t = useT();
  const channels = useApi().channels;
  const [agentId, setAgentId] = useState<Id | null>(null);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const { agents, loading } = useProjectAgents(setAgentId);
  const { creating, error, create } = useCreation(t('common.projectModal.error'), onClose);

  const ready = name.trim() !== '' && description.trim() !== '' && agentId !== null;

  const submit = () => {
    const chosen = agentId;
    if (!ready || chosen === null) return;
    create(() => channels.createProjectChannel({ name: name.trim(), description: description.trim(), agentId: chosen }));
  };

  return (
    <CreateDialogFrame title={t('common.projectModal.title')} onClose={onClose} testId="new-project-dialog">
      <div className="space-y-4">
        <div>
          <FieldLabel text={t('common.projectModal.selectAgent')} />
          <AgentChoiceList agents={agents} loading={loading} chosenId={agentId} onChoose={setAgentId} />
        </div>
        <div>
          <FieldLabel htmlFor="new-project-name" text={t('common.projectModal.projectName')} />
          <input
            id="new-project-name"
            type="text"
            autoFocus
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder={t('common.projectModal.namePlaceholder')}
            className={FIELD_CLASS}
          />
        </div>
        <div>
          <FieldLabel htmlFor="new-project-description" text={t('common.projectModal.projectDescription')} />
          <textarea
            id="new-project-description"
            rows={4}
            value={description}
            onChange={(e) => setDescription(e.target.value)}
            placeholder={t('common.projectModal.descriptionPlaceholder')}
            className={`${FIELD_CLASS} resize-none`}
          />
        </div>
        <ErrorText text={error} />
        <DialogButtons
          cancelLabel={t('common.detailsCancel')}
          createLabel={t('common.projectModal.create')}
          creating={creating}
          disabled={!ready || creating}
          onCancel={onClose}
          onCreate={submit}
        />
      </div>
    </CreateDialogFrame>
  );
}
