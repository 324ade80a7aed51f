export { DocumentPicker, type DocumentPickerProps } from './DocumentPicker';
export { SnippetDialog, type SnippetDialogProps } from './SnippetDialog';
