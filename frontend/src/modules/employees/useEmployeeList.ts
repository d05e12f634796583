// The employee list behind the list pane: the answer to the latest search,
// the everyone-list the pane filters while a search is typed, the
// show-inactive flag, and the reloads after a search, a flag change or a save.
import { useCallback, useRef, useState } from 'react';
import { ListEmployees } from '../../api';
import type { EmployeeListItem } from '../../types';
import type { ListResult } from './ListPane';

export function useEmployeeList(fail: (failure: unknown) => void) {
  // The search text lives in the list pane; the screen reads it for reloads.
  const searchRef = useRef('');
  const [showInactive, setShowInactive] = useState(false);
  const showInactiveRef = useRef(showInactive); // for the reloads after a save
  const [everyone, setEveryone] = useState<ListResult | null>(null);
  const [answer, setAnswer] = useState<ListResult | null>(null);

  // Loads the list for a search and flag. Returns the rows.
  const latestRequest = useRef(0);
  const reload = useCallback(async (text: string, includeInactive: boolean): Promise<EmployeeListItem[]> => {
    const request = ++latestRequest.current;
    const trimmed = text.trim();
    const found = await ListEmployees(trimmed, includeInactive);
    if (request === latestRequest.current) {
      const result = { search: trimmed, includeInactive, rows: found };
      setAnswer(result);
      if (trimmed === '') setEveryone(result);
    }
    return found;
  }, []);

  const reloadFromPane = useCallback(
    (text: string, includeInactive: boolean) => {
      reload(text, includeInactive).catch(fail);
    },
    [reload, fail],
  );

  // The flag reloads the list at once (and the everyone-list the pane
  // filters while a search is typed).
  const changeShowInactive = useCallback(
    (flag: boolean) => {
      showInactiveRef.current = flag;
      setShowInactive(flag);
      const text = searchRef.current;
      const reloads: Promise<unknown>[] = [reload(text, flag)];
      if (text.trim() !== '')
        reloads.push(
          ListEmployees('', flag).then((all) => setEveryone({ search: '', includeInactive: flag, rows: all })),
        );
      Promise.all(reloads).catch(fail);
    },
    [reload, fail],
  );

  // Refreshes the list after a save; the selection stays. Returns the rows.
  const refresh = useCallback(async (): Promise<EmployeeListItem[]> => {
    const text = searchRef.current;
    const flag = showInactiveRef.current;
    const found = await reload(text, flag);
    if (text.trim() !== '') setEveryone({ search: '', includeInactive: flag, rows: await ListEmployees('', flag) });
    return found;
  }, [reload]);

  return { searchRef, showInactive, everyone, answer, reload, reloadFromPane, changeShowInactive, refresh };
}
