import { ChevronDown, ChevronRight, EllipsisVertical, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import { useSectionCollapsed } from './collapseState';

export interface SectionMenuItem {
  icon: LucideIcon;
  label: string;
  action: () => void;
}

export interface SidebarSectionProps {
  sectionKey: string;
  icon: LucideIcon;
  title: string;
  menuItems?: SectionMenuItem[];
  defaultCollapsed?: boolean;
  children?: ReactNode;
}

/** The header's drop-down; a press outside it and its toggle closes it. */
function SectionMenu({ title, items }: { title: string; items: SectionMenuItem[] }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useFocusScope(menuRef, open, { menu: true, onEscape: close });
  useEffect(() => {
    if (!open) return undefined;
    const closeOutside = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [open]);
  return (
    <div ref={ref} className="flex">
      <button
        type="button"
        aria-label={title}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
        className={`rounded p-0.5 text-gray-400 hover:bg-white/10 hover:text-gray-200 ${open ? 'visible' : 'invisible group-focus-within:visible group-hover:visible'}`}
      >
        <EllipsisVertical size={14} aria-hidden="true" />
      </button>
      {open && (
        <div
          ref={menuRef}
          role="menu"
          aria-label={title}
          className="absolute right-1 top-7 z-20 min-w-[11rem] rounded-lg border border-gray-700 bg-gray-800 py-1 shadow-xl"
        >
          {items.map(({ icon: Icon, label, action }) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                action();
              }}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-200 hover:bg-indigo-600 hover:text-white"
            >
              <Icon size={14} aria-hidden="true" />
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** A collapsible group of rows whose state is remembered across restarts. */
export function SidebarSection({
  sectionKey,
  icon: Icon,
  title,
  menuItems,
  defaultCollapsed = false,
  children,
}: SidebarSectionProps) {
  const [collapsed, toggle] = useSectionCollapsed(sectionKey, defaultCollapsed);
  const Chevron = collapsed ? ChevronRight : ChevronDown;

  return (
    <section className="mt-3" data-section={sectionKey}>
      <div className="group relative flex items-center pr-1">
        <button
          type="button"
          onClick={toggle}
          aria-expanded={!collapsed}
          className="flex min-w-0 flex-1 items-center gap-1.5 rounded px-1 py-1 text-[11px] font-semibold uppercase tracking-wider text-gray-400 hover:text-gray-300"
        >
          <Chevron size={12} aria-hidden="true" className="shrink-0" />
          <Icon size={12} aria-hidden="true" className="shrink-0" />
          <span className="truncate">{title}</span>
        </button>
        {menuItems && menuItems.length > 0 && <SectionMenu title={title} items={menuItems} />}
      </div>
      {!collapsed && <div className="mt-0.5 space-y-px pl-2">{children}</div>}
    </section>
  );
}
