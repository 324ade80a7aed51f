// The agent's plan: progress and items, or a compact one-line form that opens the full plan.
import { Check, Circle } from 'lucide-react';
import { memo, useState } from 'react';
import type { PlanItem } from '../types';
import { planItemText, planProgress } from './derive';
import { Spinner } from './StatusHeader';

export const Plan = memo(function Plan({ todos }: { todos: readonly PlanItem[] }) {
  const progress = planProgress(todos);
  return (
    <section className="px-4 py-3" data-plan="">
      <div className="mb-1 flex items-center justify-between text-xs font-semibold text-gray-700">
        <span>Plan</span>
        <span data-plan-count="">
          {progress.completed}/{progress.total}
        </span>
      </div>
      <div className="mb-2 h-1.5 overflow-hidden rounded bg-gray-100">
        <div className="h-full bg-indigo-500" style={{ width: `${progress.percent}%` }} data-progress={progress.percent} />
      </div>
      <ul className="space-y-1 text-sm">
        {todos.map((item, index) => (
          <li key={index} className="flex items-start gap-2" data-plan-item={item.status ?? 'pending'}>
            {item.status === 'completed' ? (
              <>
                <Check size={14} className="mt-0.5 shrink-0 text-emerald-600" aria-hidden="true" />
                <span className="text-gray-500 line-through">{planItemText(item)}</span>
              </>
            ) : item.status === 'in_progress' ? (
              <>
                <span className="mt-0.5 shrink-0 text-indigo-600">
                  <Spinner size={14} />
                </span>
                <span className="font-bold text-gray-900">{planItemText(item)}</span>
              </>
            ) : (
              <>
                <Circle size={8} className="mt-1.5 shrink-0 text-gray-400" aria-hidden="true" />
                <span className="text-gray-700">{planItemText(item)}</span>
              </>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
});

/** One button with the count and the current step; once opened, the full plan stays. */
export function CompactPlan({ todos }: { todos: readonly PlanItem[] }) {
  const [open, setOpen] = useState(false);
  if (open) return <Plan todos={todos} />;
  const progress = planProgress(todos);
  return (
    <button
      type="button"
      onClick={() => setOpen(true)}
      className="flex w-full items-center gap-2 border-b border-gray-100 px-4 py-2 text-left text-xs text-gray-700 hover:bg-gray-50"
      data-compact-plan=""
    >
      <span className="font-semibold">
        {progress.completed}/{progress.total}
      </span>
      <span className="truncate">{progress.headline}</span>
    </button>
  );
}
