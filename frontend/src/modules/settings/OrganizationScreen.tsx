// Employer data for documents, and the department and branch registers.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { GetOrganizationSettings, ListBranches, ListDepartments, SaveBranch, SaveDepartment, SaveOrganizationSettings } from '../../api';
import type { LookupInput, OrganizationSettingsInput } from '../../types';
import { BusyButton, CheckField, TextField } from '../../shared/Fields';
import { MessageBoxes, useMessages } from '../../shared/MessageBoxes';
import { Tabs } from '../../shared/Tabs';
import { useAfterCommit } from '../../shared/useAfterCommit';
import { useFieldErrors } from '../../shared/useFieldErrors';
import { collectErrors, optionalText, requiredText } from '../../shared/validation';
import { VirtualList } from '../../shared/VirtualList';
import { guardNavigation, useUnsavedForm } from '../../shell/store';

type LookupKind = 'departments' | 'branches';

const kNoOrganization: OrganizationSettingsInput = { employerName: '', employerAddress: '', employerTaxId: '', operatorName: '' };

function newLookup(): LookupInput {
  return { id: 0, code: '', name: '', active: true };
}

const kKinds = {
  departments: { tab: 'Odjeli', title: 'Odjel', register: 'Šifrarnik odjela', saved: 'Odjel je spremljen.' },
  branches: { tab: 'Poslovnice', title: 'Poslovnica', register: 'Šifrarnik poslovnica', saved: 'Poslovnica je spremljena.' },
} as const;

export function OrganizationScreen() {
  const [employer, setEmployer] = useState<OrganizationSettingsInput>(kNoOrganization);
  const [employerSaved, setEmployerSaved] = useState<OrganizationSettingsInput>(kNoOrganization);
  const [kind, setKind] = useState<LookupKind>('departments');
  const [departments, setDepartments] = useState<LookupInput[]>([]);
  const [branches, setBranches] = useState<LookupInput[]>([]);
  const [lookup, setLookup] = useState<LookupInput>(newLookup);
  const [lookupSaved, setLookupSaved] = useState<LookupInput>(newLookup);
  // The employer form waits for the stored values, so nothing typed is lost
  // when they arrive.
  const [loaded, setLoaded] = useState(false);
  const [employerBusy, setEmployerBusy] = useState(false);
  const [lookupBusy, setLookupBusy] = useState(false);
  const employerMessages = useMessages();
  const lookupMessages = useMessages();
  const employerFields = useFieldErrors();
  const lookupFields = useFieldErrors();
  const afterCommit = useAfterCommit();

  useUnsavedForm({
    key: 'organization-settings',
    label: 'Podaci poslodavca',
    focusTarget: '#organization-employer-name',
    saved: employerSaved,
    current: employer,
    discard: () => setEmployer(employerSaved),
  });
  useUnsavedForm({
    key: 'lookup-settings',
    label: kKinds[kind].register,
    focusTarget: '#lookup-code',
    saved: lookupSaved,
    current: lookup,
    discard: () => setLookup(lookupSaved),
  });

  const reloadLookups = useCallback(async () => {
    const [d, b] = await Promise.all([ListDepartments(true), ListBranches(true)]);
    setDepartments(d);
    setBranches(b);
  }, []);

  useEffect(() => {
    let alive = true;
    Promise.all([reloadLookups(), GetOrganizationSettings()]).then(
      ([, settings]) => {
        if (!alive) return;
        setEmployer(settings);
        setEmployerSaved(settings);
        setLoaded(true);
      },
      (failure: unknown) => {
        if (alive) lookupMessages.fail(failure);
      },
    );
    return () => {
      alive = false;
    };
    // Loads once when the screen opens.
  }, []);

  const editEmployer = (id: string, patch: Partial<OrganizationSettingsInput>): void => {
    employerFields.clear(id);
    employerMessages.clearError();
    setEmployer((f) => ({ ...f, ...patch }));
  };
  const editLookup = (id: string, patch: Partial<LookupInput>): void => {
    lookupFields.clear(id);
    lookupMessages.clearError();
    setLookup((f) => ({ ...f, ...patch }));
  };

  const saveEmployer = (event: FormEvent): void => {
    event.preventDefault();
    if (employerBusy) return;
    const ok = employerFields.show(
      collectErrors([
        // The program limits these in bytes of UTF-8 and answers itself when
        // letters such as č make a text too long.
        ['organization-employer-name', requiredText('Naziv poslodavca', employer.employerName, 160)],
        ['organization-employer-address', optionalText('Adresa / sjedište', employer.employerAddress, 240)],
        ['organization-employer-tax-id', optionalText('ID broj / JIB', employer.employerTaxId, 50)],
      ]),
    );
    if (!ok) return;
    employerMessages.clear();
    setEmployerBusy(true);
    SaveOrganizationSettings(employer)
      .then(
        (saved) => {
          setEmployer(saved);
          setEmployerSaved(saved);
          employerMessages.succeed('Podaci za poslovne dokumente su spremljeni.');
        },
        (failure: unknown) => employerMessages.fail(failure),
      )
      .finally(() => setEmployerBusy(false));
  };

  const startLookup = (next: LookupInput): void => {
    setLookup(next);
    setLookupSaved(next);
    lookupFields.reset();
    lookupMessages.clear();
  };

  const saveLookup = (event: FormEvent): void => {
    event.preventDefault();
    if (lookupBusy) return;
    const ok = lookupFields.show(
      collectErrors([
        ['lookup-code', requiredText('Šifra', lookup.code, 50)],
        ['lookup-name', requiredText('Naziv', lookup.name, 100)],
      ]),
    );
    if (!ok) return;
    lookupMessages.clear();
    setLookupBusy(true);
    const save = kind === 'departments' ? SaveDepartment : SaveBranch;
    const savedText = kKinds[kind].saved;
    save(lookup)
      .then(async () => {
        setLookup(newLookup());
        setLookupSaved(newLookup());
        lookupMessages.succeed(savedText);
        await reloadLookups();
      })
      .catch((failure: unknown) => lookupMessages.fail(failure))
      .finally(() => setLookupBusy(false));
  };

  const entries = kind === 'departments' ? departments : branches;
  const editing = lookup.id > 0;

  return (
    <div className="settings-page">
      <div className="page-heading page-heading--compact">
        <div>
          <span className="eyebrow">Šifrarnici</span>
          <h2>Organizacijske postavke</h2>
          <p>Podaci poslodavca za dokumente te odjeli i poslovnice.</p>
        </div>
      </div>

      <section className="panel">
        <div className="panel-title">
          <span className="eyebrow">Poslovni dokumenti</span>
          <h3>Podaci poslodavca</h3>
          <p>Operator na dokumentu preuzima se iz aktivne lokalne sesije.</p>
        </div>
        <MessageBoxes error={employerMessages.error} success={employerMessages.success} />
        <form noValidate onSubmit={saveEmployer}>
          <fieldset className="plain-fieldset" disabled={!loaded}>
          <div className="form-grid form-grid--2">
            <TextField id="organization-employer-name" label="Naziv poslodavca *" value={employer.employerName} maxLength={160} error={employerFields.errors['organization-employer-name']} onChange={(employerName) => editEmployer('organization-employer-name', { employerName })} />
            <TextField id="organization-employer-tax-id" label="ID broj / JIB" value={employer.employerTaxId} maxLength={50} error={employerFields.errors['organization-employer-tax-id']} onChange={(employerTaxId) => editEmployer('organization-employer-tax-id', { employerTaxId })} />
            <TextField id="organization-employer-address" className="span-all" label="Adresa / sjedište" value={employer.employerAddress} maxLength={240} error={employerFields.errors['organization-employer-address']} onChange={(employerAddress) => editEmployer('organization-employer-address', { employerAddress })} />
          </div>
          <div className="form-actions">
            <BusyButton busy={employerBusy} label="Spremi podatke" busyLabel="Spremanje..." />
          </div>
          </fieldset>
        </form>
      </section>

      <section className="panel lookup-panel">
        <div className="lookup-list">
          <Tabs
            label="Šifrarnici"
            idPrefix="lookup"
            tabs={[
              { id: 'departments', label: kKinds.departments.tab },
              { id: 'branches', label: kKinds.branches.tab },
            ]}
            current={kind}
            onSelect={(next) =>
              guardNavigation(() => {
                setKind(next);
                startLookup(newLookup());
              })
            }
            className="tabs--pills"
          />
          <div className="list-captions list-captions--lookup" aria-hidden="true">
            <span>Šifra</span>
            <span>Naziv</span>
            <span>Status</span>
          </div>
          <VirtualList
            label={kKinds[kind].register}
            className="lookup-rows"
            rows={entries}
            rowHeight={40}
            rowKey={(e) => e.id}
            selectedKey={editing ? lookup.id : null}
            onChoose={(entry) => {
              if (entry.id === lookup.id) return;
              guardNavigation(() => startLookup({ ...entry }));
            }}
            rowClass={(e) => (e.active ? '' : 'virtual-row--inactive')}
            empty="Šifrarnik je prazan."
            renderRow={(e) => (
              <>
                <strong className="lookup-code">{e.code}</strong>
                <span className="lookup-name">{e.name}</span>
                <span className={e.active ? 'status' : 'status status--off'}>{e.active ? 'Aktivan' : 'Neaktivan'}</span>
              </>
            )}
          />
        </div>
        <div className="lookup-form">
          <div className="lookup-form-head">
            <div>
              <span className="eyebrow">{editing ? 'Uređivanje' : 'Novi zapis'}</span>
              <h3>{kKinds[kind].title}</h3>
            </div>
            <button
              type="button"
              className="button button--small"
              onClick={() =>
                guardNavigation(() => {
                  startLookup(newLookup());
                  afterCommit(() => document.getElementById('lookup-code')?.focus());
                })
              }
            >
              Novi zapis
            </button>
          </div>
          <MessageBoxes error={lookupMessages.error} success={lookupMessages.success} />
          <form noValidate onSubmit={saveLookup}>
            <TextField id="lookup-code" label="Šifra *" value={lookup.code} maxLength={50} error={lookupFields.errors['lookup-code']} onChange={(code) => editLookup('lookup-code', { code })} />
            <TextField id="lookup-name" label="Naziv *" value={lookup.name} maxLength={100} error={lookupFields.errors['lookup-name']} onChange={(name) => editLookup('lookup-name', { name })} />
            <CheckField id="lookup-active" label="Aktivan zapis" checked={lookup.active} onChange={(active) => editLookup('lookup-active', { active })} />
            <div className="form-actions">
              <BusyButton busy={lookupBusy} label="Spremi" busyLabel="Spremanje..." />
            </div>
          </form>
        </div>
      </section>
    </div>
  );
}

