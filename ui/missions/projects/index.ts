export { ProjectBar, type ProjectBarProps } from './ProjectBar';
export { ProjectPanel, type ProjectPanelProps } from './ProjectPanel';
export { ProjectsTab, type ProjectsTabProps } from './ProjectsTab';
export type { ProjectActionHandler, ProjectActionKind } from './actions';
