// Pending attachments of a message being written, and their uploads.
import type { DocumentSummary } from '../../api/types';
import type { UploadProgress } from '../../api/uploadRequest';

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

export type UploadFile = (form: FormData, onProgress: UploadProgress) => Promise<{ id: string }>;

/** Whole percent of a transfer, or null while its size is unknown. */
export function uploadPercent(loaded: number, total: number): number | null {
  if (!(total > 0) || !Number.isFinite(loaded)) return null;
  return Math.min(100, Math.max(0, Math.round((loaded * 100) / total)));
}

/**
 * Posts every file at once; answers the new identifiers in upload order, failures left out.
 * `onPercent` hears the progress of the file at each index.
 */
export async function uploadAll(
  files: File[],
  upload: UploadFile,
  onPercent: (index: number, percent: number) => void = () => {},
): Promise<string[]> {
  const ids = await Promise.all(
    files.map(async (file, index) => {
      const form = new FormData();
      form.append('file', file);
      const progress: UploadProgress = (loaded, total) => {
        const percent = uploadPercent(loaded, total);
        if (percent !== null) onPercent(index, percent);
      };
      try {
        const answer = await upload(form, progress);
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

/** The list with the upload's progress set; the same list when nothing changes, so no redraw. */
export function withProgress(list: PendingAttachment[], id: string, percent: number): PendingAttachment[] {
  if (!list.some((a) => a.id === id && a.uploading && a.progress !== percent)) return list;
  return list.map((a) => (a.id === id && a.uploading ? { ...a, progress: percent } : a));
}
