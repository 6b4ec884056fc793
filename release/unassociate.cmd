@echo off
rem Removes what associate.cmd wrote for the current user, and nothing else.
setlocal DisableDelayedExpansion
set "ext=HKCU\Software\Classes\.bik"
set "type=HKCU\Software\Classes\Lumerin.bik"
reg query "%type%" >nul 2>&1
if errorlevel 1 goto nothing
set created=
reg query "%type%" /v CreatedExtensionKey >nul 2>&1
if not errorlevel 1 set created=1
rem The default of .bik goes only while it still names Lumerin.bik.
reg query "%ext%" /ve 2>nul | find " Lumerin.bik" >nul
if errorlevel 1 goto type
reg delete "%ext%" /ve /f >nul
if not errorlevel 1 echo Removed the default of %ext% (Lumerin.bik).
:type
reg delete "%type%" /f >nul
if not errorlevel 1 echo Removed %type%.
rem The .bik key goes too when associate.cmd made it and no value is left anywhere in it.
if not defined created goto done
reg query "%ext%" >nul 2>&1
if errorlevel 1 goto done
reg query "%ext%" /s 2>nul | find "REG_" >nul
if not errorlevel 1 goto done
reg delete "%ext%" /f >nul
if not errorlevel 1 echo Removed %ext%.
:done
exit /b 0

:nothing
echo %type% does not exist: nothing to remove.
exit /b 0
