// Pending attachments of a message being written, and their uploads.
import type { DocumentSummary } from '../../api/types';

export interface PendingAttachment {
  id: string;
  name: string;
  type: 'upload' | 'existing';
  file?: File;
  size?: number | null;
  contentType?: string | null;
  uploading?: boolean;
  progress?: number;
  attachableId?: string;
}

export function uploadAttachment(file: File): PendingAttachment {
  const suffix = Math.random().toString(36).slice(2, 10);
  return {
    id: `upload-${Date.now()}-${suffix}`,
    name: file.name,
    type: 'upload',
    file,
    size: file.size,
    contentType: file.type,
    uploading: false,
  };
}

export function existingAttachment(doc: DocumentSummary): PendingAttachment {
  return {
    id: `doc-${doc.id}`,
    name: doc.name,
    type: 'existing',
    size: doc.size ?? null,
    contentType: doc.contentType ?? null,
    attachableId: doc.id,
  };
}

export type UploadFile = (form: FormData) => Promise<{ id: string }>;

/** Posts every file at once; answers the new identifiers in upload order, failures left out. */
export async function uploadAll(files: File[], upload: UploadFile): Promise<string[]> {
  const ids = await Promise.all(
    files.map(async (file) => {
      const form = new FormData();
      form.append('file', file);
      try {
        const answer = await upload(form);
        return typeof answer?.id === 'string' && answer.id ? answer.id : null;
      } catch (error) {
        console.warn('[ChannelPage] upload failed', file.name, error);
        return null;
      }
    }),
  );
  return ids.filter((id): id is string => id !== null);
}

export type AttachmentLook = 'image' | 'document' | 'file';

export function attachmentLook(contentType: string | null | undefined): AttachmentLook {
  const type = contentType ?? '';
  if (type.startsWith('image/')) return 'image';
  if (type.includes('pdf') || type.includes('document') || type.includes('text')) return 'document';
  return 'file';
}
