import type { Attachment } from '../../api/types';

export type AttachmentIcon = 'image' | 'document' | 'file';

export function isImageAttachment(attachment: Pick<Attachment, 'contentType'>): boolean {
  return (attachment.contentType ?? '').startsWith('image/');
}

/** The type icon of a tile without preview. */
export function attachmentIcon(attachment: Pick<Attachment, 'contentType'>): AttachmentIcon {
  const type = attachment.contentType ?? '';
  if (type.startsWith('image/')) return 'image';
  if (type.includes('pdf') || type.includes('document') || type.includes('text')) return 'document';
  return 'file';
}
