// The code-block highlighter: the 37 common grammars (with their aliases); unknown or
// missing languages fall back to automatic detection among them.
import { common, createLowlight } from 'lowlight';

export const lowlight = createLowlight(common);
