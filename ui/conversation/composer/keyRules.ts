// Which part of the composer a key press belongs to, taken in order.

export type ComposerKeyAction = 'editLast' | 'popup' | 'send' | 'editor';

export interface KeyContext {
  popupOpen: boolean;
  editorBlank: boolean;
  canEditLast: boolean;
}

interface KeyLike {
  key: string;
  shiftKey: boolean;
  isComposing?: boolean;
}

export function composerKeyAction(event: KeyLike, context: KeyContext): ComposerKeyAction {
  if (event.isComposing) return 'editor';
  if (event.key === 'ArrowUp' && context.canEditLast && context.editorBlank) return 'editLast';
  if ((event.key === 'Enter' || event.key === 'Tab') && context.popupOpen) return 'popup';
  if (event.key === 'Enter' && !event.shiftKey) return 'send';
  return 'editor';
}

export type InlineKeyAction = 'cancel' | 'popup' | 'save' | 'editor';

export function inlineKeyAction(event: KeyLike, popupOpen: boolean): InlineKeyAction {
  if (event.isComposing) return 'editor';
  if (event.key === 'Escape') return 'cancel';
  if ((event.key === 'Enter' || event.key === 'Tab') && popupOpen) return 'popup';
  if (event.key === 'Enter' && !event.shiftKey) return 'save';
  return 'editor';
}
