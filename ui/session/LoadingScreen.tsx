import { DragStrip } from './DragStrip';

export function LoadingScreen() {
  return (
    <div className="relative flex h-full items-center justify-center bg-white">
      <DragStrip />
      <p className="text-sm text-gray-500">Chargement...</p>
    </div>
  );
}
