import { useLayoutEffect, useRef, type ReactNode } from 'react';

/** The 20rem right-hand panel; slides in unless the user asked for less motion. */
export function SidePanelBox({ children }: { children: ReactNode }) {
  const ref = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof el.animate !== 'function') return;
    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
    el.animate(
      [
        { opacity: 0, transform: 'translateX(12px)' },
        { opacity: 1, transform: 'none' },
      ],
      { duration: 160, easing: 'ease-out' },
    );
  }, []);
  return (
    // One of the regions F6 goes through, after the composer.
    <aside
      ref={ref}
      className="w-80 shrink-0 overflow-y-auto border-l border-gray-200 bg-white"
      data-testid="side-panel"
      data-region="panel"
      aria-label="Panneau latéral"
    >
      {children}
    </aside>
  );
}
