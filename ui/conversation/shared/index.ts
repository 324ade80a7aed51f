export { Avatar, type AvatarProps } from './Avatar';
export { AVATAR_PALETTE, initials, paletteColor } from './avatarColor';
export { DialogFrame, type DialogFrameProps, type DialogSize } from './DialogFrame';
export { formatSize } from './formatSize';
export { PresenceDot, presenceStatus, type BadgeStatus, type PresenceDotProps } from './PresenceDot';
export { resolveUrl } from './resolveUrl';
