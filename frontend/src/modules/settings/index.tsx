// The "Postavke" module: a row of tabs over one screen at a time. It opens on
// "Organizacija" each time the module is chosen.
import { useState } from 'react';
import { Tabs, tabPanelProps, type TabEntry } from '../../shared/Tabs';
import { guardNavigation } from '../../shell/store';
import { BuildingIcon, KeyIcon, SafeIcon } from './icons';
import { OperatorsScreen } from './OperatorsScreen';
import { OrganizationScreen } from './OrganizationScreen';

type SettingsTab = 'organization' | 'operators' | 'data-protection';

const kTabs: readonly TabEntry<SettingsTab>[] = [
  { id: 'organization', label: 'Organizacija', icon: <BuildingIcon /> },
  { id: 'operators', label: 'Operateri', icon: <KeyIcon /> },
  { id: 'data-protection', label: 'Backup i restore', icon: <SafeIcon /> },
];

// Where the data-protection screen goes until it is part of the program.
function DataProtectionPending() {
  return (
    <div className="settings-page">
      <div className="empty-card empty-card--page">
        <span className="empty-mark" aria-hidden="true">
          B
        </span>
        <strong>Backup i restore</strong>
        <p>Sigurnosne kopije, provjera kopije i vraćanje baze još nisu dostupni u ovoj verziji programa.</p>
      </div>
    </div>
  );
}

export function SettingsScreen() {
  const [tab, setTab] = useState<SettingsTab>('organization');
  return (
    <section className="module-screen settings" aria-label="Postavke">
      <Tabs
        label="Postavke aplikacije"
        idPrefix="settings"
        tabs={kTabs}
        current={tab}
        onSelect={(next) => guardNavigation(() => setTab(next))}
        className="settings-tabs"
      />
      <div className="settings-body" {...tabPanelProps('settings', tab)}>
        {tab === 'organization' ? <OrganizationScreen /> : null}
        {tab === 'operators' ? <OperatorsScreen /> : null}
        {tab === 'data-protection' ? <DataProtectionPending /> : null}
      </div>
    </section>
  );
}
