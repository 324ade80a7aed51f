// Size texts of files. The preview and the files tab differ in the kilobyte range only.

function sizeText(bytes: number | null | undefined, kilobyteDecimals: number): string {
  if (!bytes || bytes <= 0) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(kilobyteDecimals)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** Whole kilobytes: 1536 bytes is "2 KB". Nothing for no size or 0. */
export function previewSizeText(bytes: number | null | undefined): string {
  return sizeText(bytes, 0);
}

/** Kilobytes with one decimal: 1536 bytes is "1.5 KB". Nothing for no size or 0. */
export function filesTabSizeText(bytes: number | null | undefined): string {
  return sizeText(bytes, 1);
}
