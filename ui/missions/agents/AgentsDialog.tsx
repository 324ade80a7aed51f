// The agents of the instance, each with a button that opens a direct conversation with it.
// The frame keeps it mounted while closed, so that a failed fetch on reopening still shows
// the list of the last opening.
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

/** Fetched at each opening; a failed fetch leaves the list the frame kept from before. */
function useAgentList(keptAgents: AgentProfile[], onAgents: (agents: AgentProfile[]) => void) {
  const agentsApi = useApi().agents;
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let current = true;
    agentsApi
      .list()
      .then(
        (list) => {
          if (current && Array.isArray(list)) onAgents(list);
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
  }, [agentsApi, onAgents]);
  return { agents: keptAgents, loading };
}

/** One conversation start at a time, whichever agent it is for. */
function useStartConversation(onClose: () => void) {
  const directs = useApi().directs;
  const navigate = useNavigate();
  const [startingId, setStartingId] = useState<Id | null>(null);
  const inFlight = useRef(false);
  // An answer that comes after the dialog was closed lists the channel but does not open it.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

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
            if (!shown.current) return;
            onClose();
            navigate(channelRoute(channel));
          },
          () => {
            // Nothing is shown; the button comes back.
          },
        )
        .finally(() => {
          inFlight.current = false;
          if (shown.current) setStartingId(null);
        });
    },
    [directs, navigate, onClose],
  );
  return { startingId, start };
}

interface OpenAgentsDialogProps {
  keptAgents: AgentProfile[];
  onAgents: (agents: AgentProfile[]) => void;
  onClose: () => void;
}

function OpenAgentsDialog({ keptAgents, onAgents, onClose }: OpenAgentsDialogProps) {
  const t = useT();
  const { agents, loading } = useAgentList(keptAgents, onAgents);
  const { startingId, start } = useStartConversation(onClose);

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
    <DialogFrame open onClose={onClose} title={t('common.agentModal.title')} size="lg">
      <div className="space-y-4">
        <p className="text-sm text-gray-600">{t('common.agentModal.subtitle')}</p>
        <FeatureTiles />
        {list}
      </div>
    </DialogFrame>
  );
}

/** Stays in the frame while closed, holding the list of the last opening. */
export function AgentsDialog({ open, onClose }: AgentsDialogProps) {
  const [keptAgents, setKeptAgents] = useState<AgentProfile[]>([]);
  return open ? <OpenAgentsDialog keptAgents={keptAgents} onAgents={setKeptAgents} onClose={onClose} /> : null;
}
