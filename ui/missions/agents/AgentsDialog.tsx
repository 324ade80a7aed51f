// The agents of the instance, each with a button that opens a direct conversation with it.
// Stays mounted while closed so that a failed fetch on reopening still shows the last list.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useApi } from '../../api/context';
import type { AgentProfile, Id } from '../../api/types';
import { DialogFrame } from '../../conversation/shared';
import { useT } from '../../i18n';
import { channelRoute, listCreatedChannel } from '../../navigation/create/openCreatedChannel';
import { AgentCard } from './AgentCard';
import { FeatureTiles } from './FeatureTiles';

export interface AgentsDialogProps {
  open: boolean;
  onClose: () => void;
}

function PlaceholderRows() {
  return (
    <ul aria-busy="true" data-testid="agent-placeholders" className="space-y-2">
      {[0, 1, 2].map((n) => (
        <li key={n} className="flex animate-pulse gap-3 rounded-lg border border-gray-100 p-3">
          <div className="h-11 w-11 rounded-[28%] bg-gray-200" />
          <div className="flex-1 space-y-2 py-1">
            <div className="h-3 w-1/3 rounded bg-gray-200" />
            <div className="h-3 w-2/3 rounded bg-gray-100" />
          </div>
        </li>
      ))}
    </ul>
  );
}

function useAgentList(open: boolean) {
  const agentsApi = useApi().agents;
  const [agents, setAgents] = useState<AgentProfile[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    setLoading(true);
    agentsApi
      .list()
      .then(
        (list) => {
          if (current && Array.isArray(list)) setAgents(list);
        },
        () => {
          // The list of the previous opening stays.
        },
      )
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [open, agentsApi]);
  return { agents, loading };
}

/** One conversation start at a time, whichever agent it is for. */
function useStartConversation(open: boolean, onClose: () => void) {
  const directs = useApi().directs;
  const navigate = useNavigate();
  const [startingId, setStartingId] = useState<Id | null>(null);
  const inFlight = useRef(false);
  // An answer that comes after the dialog was closed lists the channel but does not open it.
  const stillOpen = useRef(open);
  useEffect(() => {
    stillOpen.current = open;
  }, [open]);

  const start = useCallback(
    (agentId: Id) => {
      if (inFlight.current) return;
      inFlight.current = true;
      setStartingId(agentId);
      directs
        .create([agentId])
        .then(
          (channel) => {
            if (!channel || typeof channel.id !== 'string') return;
            listCreatedChannel(channel);
            if (!stillOpen.current) return;
            onClose();
            navigate(channelRoute(channel));
          },
          () => {
            // Nothing is shown; the button comes back.
          },
        )
        .finally(() => {
          inFlight.current = false;
          setStartingId(null);
        });
    },
    [directs, navigate, onClose],
  );
  return { startingId, start };
}

export function AgentsDialog({ open, onClose }: AgentsDialogProps) {
  const t = useT();
  const { agents, loading } = useAgentList(open);
  const { startingId, start } = useStartConversation(open, onClose);

  let list;
  if (loading) list = <PlaceholderRows />;
  else if (agents.length === 0) list = <p className="py-6 text-center text-sm text-gray-500">{t('common.agentModal.noAgents')}</p>;
  else
    list = (
      <ul className="space-y-2" data-testid="agent-cards">
        {agents.map((agent) => (
          <AgentCard key={agent.id} agent={agent} starting={startingId === agent.id} onStart={() => start(agent.id)} />
        ))}
      </ul>
    );

  return (
    <DialogFrame open={open} onClose={onClose} title={t('common.agentModal.title')} size="lg">
      <div className="space-y-4">
        <p className="text-sm text-gray-600">{t('common.agentModal.subtitle')}</p>
        <FeatureTiles />
        {list}
      </div>
    </DialogFrame>
  );
}
