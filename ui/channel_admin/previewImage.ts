// Which picture the attachment preview shows, if any.

export interface PreviewImageSource {
  url?: string | null;
  previewUrl?: string | null;
  contentType?: string | null;
}

/** Images show themselves (else their small picture); other files only their small picture. */
export function previewImage(attachment: PreviewImageSource): string | null {
  const isImage = (attachment.contentType ?? '').startsWith('image/');
  const chosen = isImage ? attachment.url || attachment.previewUrl : attachment.previewUrl;
  return chosen || null;
}
