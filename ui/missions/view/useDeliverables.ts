// The mission's deliverables: loaded on opening, on each status change, and every 5 s while
// the agent works. A failed load keeps the last list.
import { useEffect, useState } from 'react';
import type { MissionDeliverableFile, MissionDeliverables } from '../../api/types';

export const DELIVERABLES_POLL_MS = 5000;

type LoadDeliverables = (missionId: string) => Promise<MissionDeliverables>;

export function useDeliverables(
  load: LoadDeliverables,
  missionId: string,
  status: string | null,
  active: boolean,
): { files: readonly MissionDeliverableFile[]; siteUrl: string | null } {
  const [files, setFiles] = useState<readonly MissionDeliverableFile[]>([]);
  // Once the server named a site, it stays named.
  const [siteUrl, setSiteUrl] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    const fetchOnce = () => {
      load(missionId).then(
        (answer) => {
          if (gone || !answer || !Array.isArray(answer.files)) return;
          setFiles(answer.files);
          if (answer.site_url) setSiteUrl(answer.site_url);
        },
        () => {},
      );
    };
    fetchOnce();
    const timer = active ? setInterval(fetchOnce, DELIVERABLES_POLL_MS) : undefined;
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [load, missionId, status, active]);
  return { files, siteUrl };
}
