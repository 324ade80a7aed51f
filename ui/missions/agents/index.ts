export { AgentsDialog, type AgentsDialogProps } from './AgentsDialog';
export { agentExpertise, agentJobTitle, agentSummary, agentToolCount } from './agentPresentation';
