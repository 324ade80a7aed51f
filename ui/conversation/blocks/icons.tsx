// Icons that block records name by text; unknown names draw nothing.
import {
  Circle,
  CircleAlert,
  CircleCheck,
  CircleX,
  Clock,
  Eye,
  Info,
  LoaderCircle,
  MessageSquare,
  Settings,
  Tag,
  TriangleAlert,
  UserPlus,
  Users,
  Workflow,
  type LucideIcon,
} from 'lucide-react';

const SECTION_ICONS: Record<string, { Icon: LucideIcon; className: string }> = {
  'check-circle': { Icon: CircleCheck, className: 'text-green-500' },
  loader: { Icon: LoaderCircle, className: 'text-indigo-500 animate-spin' },
  clock: { Icon: Clock, className: 'text-amber-500' },
  'x-circle': { Icon: CircleX, className: 'text-red-500' },
  'alert-triangle': { Icon: TriangleAlert, className: 'text-orange-500' },
  circle: { Icon: Circle, className: 'text-gray-300' },
};

const CONTEXT_ICONS: Record<string, LucideIcon> = {
  'user-plus': UserPlus,
  users: Users,
  eye: Eye,
  clock: Clock,
  'check-circle': CircleCheck,
  'alert-circle': CircleAlert,
  info: Info,
  tag: Tag,
  settings: Settings,
  'message-square': MessageSquare,
  workflow: Workflow,
};

export function SectionIcon({ name }: { name: unknown }) {
  const entry = typeof name === 'string' && Object.hasOwn(SECTION_ICONS, name) ? SECTION_ICONS[name] : undefined;
  if (!entry) return null;
  return <entry.Icon size={14} className={`shrink-0 ${entry.className}`} data-icon={name as string} />;
}

export function ContextIcon({ name }: { name: unknown }) {
  const Icon = typeof name === 'string' && Object.hasOwn(CONTEXT_ICONS, name) ? CONTEXT_ICONS[name] : undefined;
  return Icon ? <Icon size={12} className="shrink-0" data-icon={name as string} /> : null;
}

export function ButtonIcon({ name }: { name: unknown }) {
  return name === 'user-plus' ? <UserPlus size={14} data-icon="user-plus" /> : null;
}
