// Browser mode has no system file dialogs: when the program asks for one,
// the page asks for the full path itself. Requests queue up and are shown
// one at a time; a request answered in another tab is withdrawn.
import { useEffect, useState, type FormEvent } from 'react';
import { setDialogPrompter, type DialogRequest } from '../bridge';
import { Dialog } from '../shared/Dialog';
import { TextField } from '../shared/Fields';

interface Waiting {
  request: DialogRequest;
  resolve: (path: string | null) => void;
}

export function PathPromptDialog() {
  const [queue, setQueue] = useState<Waiting[]>([]);
  const [path, setPath] = useState('');

  useEffect(() => {
    setDialogPrompter({
      open: (request) =>
        new Promise<string | null>((resolve) => {
          setQueue((q) => [...q, { request, resolve }]);
        }),
      dismiss: (id) => {
        setQueue((q) => {
          for (const w of q) if (w.request.id === id) w.resolve(null);
          return q.filter((w) => w.request.id !== id);
        });
      },
    });
    return () => setDialogPrompter(null);
  }, []);

  const current = queue[0];
  const currentId = current?.request.id;
  const proposal = current ? current.request.defaultPath || current.request.suggestedName : '';
  // A new request starts from its own proposal (set while rendering, so the
  // first frame of the request already shows it).
  const [shown, setShown] = useState<{ id: typeof currentId; proposal: string }>({ id: undefined, proposal: '' });
  if (shown.id !== currentId || shown.proposal !== proposal) {
    setShown({ id: currentId, proposal });
    setPath(proposal);
  }

  if (current === undefined) return null;

  const finish = (answer: string | null): void => {
    current.resolve(answer);
    setQueue((q) => q.filter((w) => w !== current));
  };

  const submit = (event: FormEvent): void => {
    event.preventDefault();
    if (path.trim() !== '') finish(path.trim());
  };

  const { request } = current;
  const types = request.filters.map((f) => f.name || f.pattern).join(', ');

  return (
    <Dialog
      key={request.id}
      className="path-prompt"
      labelledBy="path-title"
      onCancel={() => finish(null)}
      initialFocus="#path-input"
    >
      <form noValidate onSubmit={submit}>
        <span className="eyebrow">{request.kind === 'save' ? 'Spremanje datoteke' : 'Odabir datoteke'}</span>
        <h2 id="path-title">{request.title}</h2>
        <TextField id="path-input" label="Puna putanja datoteke" value={path} onChange={setPath} />
        {types ? <p className="dialog-note">{`Vrsta datoteke: ${types}`}</p> : null}
        <div className="dialog-actions">
          <button type="button" className="button" onClick={() => finish(null)}>
            Odustani
          </button>
          <button type="submit" className="button button--primary" disabled={path.trim() === ''}>
            Odaberi
          </button>
        </div>
      </form>
    </Dialog>
  );
}
