export { PlusMenu, type PlusMenuProps } from './PlusMenu';
export { NewChannelDialog, type CreationDialogProps } from './NewChannelDialog';
export { NewProjectDialog } from './NewProjectDialog';
export { NewDirectDialog, type NewDirectDialogProps } from './NewDirectDialog';
