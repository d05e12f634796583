// Employer data for documents, and the department and branch registers.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import {
  GetOrganizationSettings,
  ListBranches,
  ListDepartments,
  SaveBranch,
  SaveDepartment,
  SaveOrganizationSettings,
} from '../../api';
import type { LookupInput, OrganizationSettingsInput } from '../../types';
import { BusyButton, CheckField, TextField } from '../../shared/Fields';
import { MessageBoxes } from '../../shared/MessageBoxes';
import { Tabs } from '../../shared/Tabs';
import { useAfterCommit } from '../../shared/useAfterCommit';
import { useAction } from '../../shared/useAction';
import { useForm } from '../../shared/useForm';
import { collectErrors, optionalText, requiredText } from '../../shared/validation';
import { VirtualList } from '../../shared/VirtualList';
import { guardNavigation, useUnsavedForm } from '../../shell/store';

type LookupKind = 'departments' | 'branches';

const kNoOrganization: OrganizationSettingsInput = {
  employerName: '',
  employerAddress: '',
  employerTaxId: '',
  operatorName: '',
};

function newLookup(): LookupInput {
  return { id: 0, code: '', name: '', active: true };
}

const kKinds = {
  departments: { tab: 'Odjeli', title: 'Odjel', register: 'Šifrarnik odjela', saved: 'Odjel je spremljen.' },
  branches: {
    tab: 'Poslovnice',
    title: 'Poslovnica',
    register: 'Šifrarnik poslovnica',
    saved: 'Poslovnica je spremljena.',
  },
} as const;

export function OrganizationScreen() {
  const employer = useForm<OrganizationSettingsInput>(() => kNoOrganization);
  const [kind, setKind] = useState<LookupKind>('departments');
  const [departments, setDepartments] = useState<LookupInput[]>([]);
  const [branches, setBranches] = useState<LookupInput[]>([]);
  const lookup = useForm<LookupInput>(newLookup);
  // The employer form waits for the stored values, so nothing typed is lost
  // when they arrive.
  const [loaded, setLoaded] = useState(false);
  const employerAction = useAction();
  const lookupAction = useAction();
  const afterCommit = useAfterCommit();

  useUnsavedForm({
    key: 'organization-settings',
    label: 'Podaci poslodavca',
    focusTarget: '#organization-employer-name',
    saved: employer.saved,
    current: employer.values,
    discard: employer.discard,
  });
  useUnsavedForm({
    key: 'lookup-settings',
    label: kKinds[kind].register,
    focusTarget: '#lookup-code',
    saved: lookup.saved,
    current: lookup.values,
    discard: lookup.discard,
  });

  const reloadLookups = useCallback(async () => {
    const [d, b] = await Promise.all([ListDepartments(true), ListBranches(true)]);
    setDepartments(d);
    setBranches(b);
  }, []);

  const { live, fail: failLookup } = lookupAction;
  const { load: loadEmployer } = employer;
  // Loads when the screen opens.
  useEffect(() => {
    live(Promise.all([ListDepartments(true), ListBranches(true), GetOrganizationSettings()])).then(
      ([d, b, settings]) => {
        setDepartments(d);
        setBranches(b);
        loadEmployer(settings);
        setLoaded(true);
      },
      failLookup,
    );
  }, [live, loadEmployer, failLookup]);

  // An edit clears its field's error and the last failure, which is stale.
  const editEmployer = (id: string, patch: Partial<OrganizationSettingsInput>): void => {
    employer.edit(id, patch);
    employerAction.clearError();
  };
  const editLookup = (id: string, patch: Partial<LookupInput>): void => {
    lookup.edit(id, patch);
    lookupAction.clearError();
  };

  const saveEmployer = (event: FormEvent): void => {
    event.preventDefault();
    if (employerAction.isBusy()) return;
    employer.submit(
      (values) =>
        collectErrors([
          // The program limits these in bytes of UTF-8 and answers itself when
          // letters such as č make a text too long.
          ['organization-employer-name', requiredText('Naziv poslodavca', values.employerName, 160)],
          ['organization-employer-address', optionalText('Adresa / sjedište', values.employerAddress, 240)],
          ['organization-employer-tax-id', optionalText('ID broj / JIB', values.employerTaxId, 50)],
        ]),
      (values) =>
        void employerAction.run(async () => {
          employer.load(await employerAction.live(SaveOrganizationSettings(values)));
          employerAction.succeed('Podaci za poslovne dokumente su spremljeni.');
        }),
    );
  };

  const startLookup = (next: LookupInput): void => {
    lookup.load(next);
    lookupAction.clear();
  };

  const saveLookup = (event: FormEvent): void => {
    event.preventDefault();
    if (lookupAction.isBusy()) return;
    const save = kind === 'departments' ? SaveDepartment : SaveBranch;
    const savedText = kKinds[kind].saved;
    lookup.submit(
      (values) =>
        collectErrors([
          ['lookup-code', requiredText('Šifra', values.code, 50)],
          ['lookup-name', requiredText('Naziv', values.name, 100)],
        ]),
      (values) =>
        void lookupAction.run(async () => {
          await lookupAction.live(save(values));
          lookup.load(newLookup());
          lookupAction.succeed(savedText);
          await lookupAction.live(reloadLookups());
        }),
    );
  };

  const entries = kind === 'departments' ? departments : branches;
  const editing = lookup.values.id > 0;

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
        <MessageBoxes error={employerAction.error} success={employerAction.success} />
        <form noValidate onSubmit={saveEmployer}>
          <fieldset className="plain-fieldset" disabled={!loaded}>
            <div className="form-grid form-grid--2">
              <TextField
                id="organization-employer-name"
                label="Naziv poslodavca *"
                value={employer.values.employerName}
                maxLength={160}
                error={employer.errors['organization-employer-name']}
                onChange={(employerName) => editEmployer('organization-employer-name', { employerName })}
              />
              <TextField
                id="organization-employer-tax-id"
                label="ID broj / JIB"
                value={employer.values.employerTaxId}
                maxLength={50}
                error={employer.errors['organization-employer-tax-id']}
                onChange={(employerTaxId) => editEmployer('organization-employer-tax-id', { employerTaxId })}
              />
              <TextField
                id="organization-employer-address"
                className="span-all"
                label="Adresa / sjedište"
                value={employer.values.employerAddress}
                maxLength={240}
                error={employer.errors['organization-employer-address']}
                onChange={(employerAddress) => editEmployer('organization-employer-address', { employerAddress })}
              />
            </div>
            <div className="form-actions">
              <BusyButton busy={employerAction.busy} label="Spremi podatke" busyLabel="Spremanje..." />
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
            selectedKey={editing ? lookup.values.id : null}
            onChoose={(entry) => {
              if (entry.id === lookup.values.id) return;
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
          <MessageBoxes error={lookupAction.error} success={lookupAction.success} />
          <form noValidate onSubmit={saveLookup}>
            <TextField
              id="lookup-code"
              label="Šifra *"
              value={lookup.values.code}
              maxLength={50}
              error={lookup.errors['lookup-code']}
              onChange={(code) => editLookup('lookup-code', { code })}
            />
            <TextField
              id="lookup-name"
              label="Naziv *"
              value={lookup.values.name}
              maxLength={100}
              error={lookup.errors['lookup-name']}
              onChange={(name) => editLookup('lookup-name', { name })}
            />
            <CheckField
              id="lookup-active"
              label="Aktivan zapis"
              checked={lookup.values.active}
              onChange={(active) => editLookup('lookup-active', { active })}
            />
            <div className="form-actions">
              <BusyButton busy={lookupAction.busy} label="Spremi" busyLabel="Spremanje..." />
            </div>
          </form>
        </div>
      </section>
    </div>
  );
}
