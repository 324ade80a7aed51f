/** The product mark: the logo as strokes on a dark rounded square. */
export function ProductMark() {
  return (
    <div className="flex h-16 w-16 items-center justify-center rounded-2xl bg-[#101828] shadow-lg shadow-indigo-500/10">
      <svg
        width="36"
        height="36"
        viewBox="0 0 24 24"
        fill="none"
        stroke="#7C86FF"
        strokeWidth="1.8"
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
      >
        <path d="M4 5l8 14 8-14" />
        <path d="M8.5 5h7" />
        <circle cx="12" cy="10" r="1.4" />
      </svg>
    </div>
  );
}
