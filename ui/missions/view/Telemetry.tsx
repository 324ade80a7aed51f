// The run's figures: metrics of the last execution, tool calls and errors, sub-agents.
import { Check, Gauge } from 'lucide-react';
import { memo } from 'react';
import type { Telemetry as TelemetryValues } from './derive';
import { ErrorCountButton } from './StatusHeader';
import { countText, durationText, numberText, plural } from './texts';

const SUBAGENT_DOT = { done: 'bg-emerald-500', error: 'bg-red-500', running: 'animate-pulse bg-indigo-500' } as const;

export const Telemetry = memo(function Telemetry({ values, onShowErrors }: { values: TelemetryValues; onShowErrors: () => void }) {
  const { metrics, subAgents, toolCount, errorCount } = values;
  if (!metrics && subAgents.length === 0 && errorCount === 0) return null;
  return (
    <section className="px-4 py-3 text-xs text-gray-700" data-telemetry="">
      <div className="mb-2 flex items-center gap-1 font-semibold">
        <Gauge size={14} aria-hidden="true" />
        Télémétrie
        {metrics && <span className="ml-auto font-normal text-gray-500">dernière exécution</span>}
      </div>
      {metrics && (
        <dl className="grid grid-cols-2 gap-x-3 gap-y-1">
          <dt className="text-gray-500">Durée</dt>
          <dd>{durationText(metrics.duration_ms)}</dd>
          <dt className="text-gray-500">Temps actif</dt>
          <dd>{durationText(metrics.active_ms)}</dd>
          <dt className="text-gray-500">Tours</dt>
          <dd>{countText(metrics.num_turns)}</dd>
          <dt className="text-gray-500">Tokens E / S</dt>
          <dd>
            {numberText(metrics.input_tokens)} / {numberText(metrics.output_tokens)}
          </dd>
        </dl>
      )}
      {(metrics?.cache_read_tokens != null || metrics?.cache_creation_tokens != null) && (
        <p className="mt-1 text-gray-500">
          Cache : {numberText(metrics.cache_read_tokens)} lus
          {metrics.cache_creation_tokens != null && ` · ${numberText(metrics.cache_creation_tokens)} écrits`}
        </p>
      )}
      {(toolCount > 0 || errorCount > 0) && (
        <div className="mt-2 flex items-center gap-2">
          <Check size={12} className="text-emerald-600" aria-hidden="true" />
          <span>
            {toolCount} {plural(toolCount, 'appel')} d'outil
          </span>
          {errorCount > 0 && <ErrorCountButton count={errorCount} onOpen={onShowErrors} />}
        </div>
      )}
      {subAgents.length > 0 && (
        <div className="mt-2">
          <p className="font-semibold">Sous-agents ({subAgents.length})</p>
          <ul className="mt-1 space-y-1">
            {subAgents.map((agent) => (
              <li key={agent.id} className="flex items-start gap-2" data-subagent={agent.status}>
                <span className={`mt-1 h-2 w-2 shrink-0 rounded-full ${SUBAGENT_DOT[agent.status]}`} />
                <div className="min-w-0">
                  <p className="truncate">{agent.description}</p>
                  <p className="text-gray-500">
                    {[agent.type, `${agent.activity} ${plural(agent.activity, 'action')}`].filter(Boolean).join(' · ')}
                  </p>
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
});
